-- A few rows so that a new installation shows something.
INSERT INTO new (name, covert) VALUES ('apples', 12);
INSERT INTO new (name, covert) VALUES ('pears', 7.5);
INSERT INTO new (name, covert) VALUES ('plums', 0.25);
INSERT INTO new (name, covert) VALUES ('cherries', 130);
INSERT INTO new (name, covert) VALUES ('quinces', 3);
