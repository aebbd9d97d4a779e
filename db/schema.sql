-- The table `new` of a rowdesk database.
--
-- SQLite accepts any value in any column; the CHECK constraints make it reject
-- what a typed database rejects: a covert that is not a number (REAL affinity
-- turns the text '12' into the number 12 before the check runs, but leaves
-- 'abc' and '' as text), a number beyond the range of a double (which SQLite
-- would keep as infinity) and a name longer than its declared 50 characters.
--
-- Large pages keep a big table's page count low. WAL lets other writers go on
-- while a result is being read, and keeps each reader on its snapshot.
PRAGMA page_size = 65536;
PRAGMA journal_mode = WAL;

CREATE TABLE new (
    code   INTEGER PRIMARY KEY AUTOINCREMENT,
    name   VARCHAR(50) CHECK (name IS NULL OR length(name) <= 50),
    covert DOUBLE      CHECK (covert IS NULL OR typeof(covert) IN ('integer', 'real'))
                       CONSTRAINT "covert is a finite number"
                       CHECK (covert IS NULL OR abs(covert) <= 1.7976931348623157e308)
);
