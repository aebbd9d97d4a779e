// ConfiguredStore: the database that the window's settings name in a window
// test program, which its tests make, change and remove behind the window's
// back. A test program links one of the two implementations: the SQLite file
// at ConfiguredDatabasePath() (SqliteConfiguredStore.cpp) or a database of the
// test server (PostgresConfiguredStore.cpp), so that the same tests run on
// either provider.
//
// Making the object removes any store left there; so does its end.
#pragma once

#include <string>
#include <vector>

class ConfiguredStore {
public:
    ConfiguredStore() { Remove(); }
    ~ConfiguredStore() { Remove(); }
    ConfiguredStore(const ConfiguredStore&) = delete;
    ConfiguredStore& operator=(const ConfiguredStore&) = delete;

    // Makes the store afresh with the rowdesk schema and `rows` sample rows
    // ("row 1", 1.5), ("row 2", 2.5), ...
    void Make(int rows);
    void Remove();
    bool Exists() const;
    // Runs a statement through a connection of the test's own.
    void Exec(const std::string& sql);
    // The first cell of a query's first row, as the database's text.
    std::string Cell(const std::string& sql);
    // The provider's error for opening the store while there is none.
    std::string MissingError() const;
};
