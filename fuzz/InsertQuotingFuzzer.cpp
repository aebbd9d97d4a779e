// Fuzzes the insert command with text of any Unicode character, quotes, NUL,
// line breaks and SQL comments among them, on a real SQLite file: a name the
// table takes is stored exactly as given, text it cannot take is refused with
// an error, and in no case does any other row, table or part of the schema
// change.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "FuzzCheck.h"
#include "data/provider/EOleException.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"
#include "support/Utf8Text.h"

namespace {

// The database the runs share, in a temporary folder of its own that goes
// with it.
struct Store {
    std::string path;
    sqlite3* check = nullptr;  // a connection of its own, to look behind the command
    std::unique_ptr<TADOQuery> query;

    ~Store() {
        query.reset();
        sqlite3_close(check);
        if (!path.empty()) std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    }
};

void run(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        Check(false, std::string("setting up: ") + (error ? error : "?") + " in " + sql);
    }
}

// Every row of a query, cells as text joined by tabs, rows by line breaks.
std::string rows(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK, sql);
    std::string out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            out += i > 0 ? "\t" : "";
            out += text == nullptr
                       ? "NULL"
                       : std::string(reinterpret_cast<const char*>(text),
                                     static_cast<size_t>(sqlite3_column_bytes(statement, i)));
        }
        out += "\n";
    }
    sqlite3_finalize(statement);
    return out;
}

Store& store() {
    static Store made;
    if (made.query) return made;
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string folder = std::string(base) + "/rowdesk-fuzz-XXXXXX";
    Check(mkdtemp(folder.data()) != nullptr, "no temporary folder");
    made.path = folder + "/db1.sqlite";
    Check(sqlite3_open(made.path.c_str(), &made.check) == SQLITE_OK, "cannot create " + made.path);
    std::ifstream schema(ROWDESK_SCHEMA_FILE);
    std::stringstream text;
    text << schema.rdbuf();
    run(made.check, text.str());
    run(made.check,
        "insert into new(name,covert) values ('sentinel', 7);"
        "create table other(x); insert into other values ('untouched')");
    made.query = std::make_unique<TADOQuery>("ADOQuery1");
    RecordStoreSettings::ForDatabase(made.path).ApplyTo(*made.query);
    return made;
}

// Text of up to `most` characters of all of Unicode, each either one that
// means something to SQL or any other; gives its length in characters.
size_t consumeText(FuzzedDataProvider& input, size_t most, std::string& text, bool& hasNul) {
    static const char32_t special[] = U"'\"`;-/*\\\r\n\t()%,=?:$@ \0";
    const size_t length = input.ConsumeIntegralInRange<size_t>(0, most);
    for (size_t i = 0; i < length; ++i) {
        char32_t c = input.ConsumeBool()
                         ? special[input.ConsumeIntegralInRange<size_t>(0, std::size(special) - 1)]
                         : input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF);
        if (c >= 0xD800 && c <= 0xDFFF) c -= 0x800;  // surrogates are no characters
        hasNul = hasNul || c == 0;
        text += Utf8(c);
    }
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Store& s = store();
    static const std::string untouched =
        rows(s.check, "select * from new; select * from other; select * from sqlite_schema");
    FuzzedDataProvider input(data, size);
    std::string name, covert;
    bool hasNul = false;
    const size_t characters = consumeText(input, 60, name, hasNul);
    const bool plainCovert = input.ConsumeBool();
    if (plainCovert) {
        covert = "1";
    } else {
        consumeText(input, 12, covert, hasNul);
    }

    bool stored = true;
    std::string error;
    try {
        InsertRecord(*s.query, PlainTextBox(name), PlainTextBox(covert));
    } catch (const EOleException& e) {
        stored = false;
        error = e.Message();
    }
    if (hasNul) {
        Check(error == "Text with a NUL character cannot be sent to the database",
              "NUL text gives: " + error);
    } else if (characters > 50) {
        Check(error == "The value for column 'name' has " + std::to_string(characters) +
                           " characters, more than the 50 it takes",
              "an overlong name gives: " + error);
    } else if (plainCovert) {
        Check(stored, "a name the table takes is refused: " + error);
    } else if (!stored) {
        Check(error.find(" for column 'covert' is not a ") != std::string::npos,
              "covert refused: " + error);
    }
    if (stored) {
        const std::string added = rows(
            s.check, "select name, typeof(covert) in ('integer', 'real') from new where code > 1");
        Check(added == name + "\t1\n", "stored as: " + added);
        run(s.check, "delete from new where code > 1");
    }
    Check(rows(s.check, "select * from new; select * from other; select * from sqlite_schema") ==
              untouched,
          "another row or table changed");
    return 0;
}
