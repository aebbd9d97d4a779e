// The window tests' store on SQLite: the file at the configured path, made
// from a filled temporary database and removed by the tests.
#include <filesystem>

#include "ConfiguredStore.h"
#include "TempDatabase.h"
#include "records/RecordStoreSettings.h"

namespace fs = std::filesystem;

namespace {

fs::path path() {
    return ConfiguredDatabasePath();
}

}  // namespace

void ConfiguredStore::Make(int rows) {
    TempDatabase made;
    made.Fill(rows);
    made.Exec("PRAGMA journal_mode=DELETE");
    fs::create_directories(path().parent_path());
    fs::copy_file(made.Path(), path(), fs::copy_options::overwrite_existing);
}

void ConfiguredStore::Remove() {
    fs::remove(path());
}

bool ConfiguredStore::Exists() const {
    return fs::exists(path());
}

void ConfiguredStore::Exec(const std::string& sql) {
    TempDatabase::RowsOf(path().string(), sql);
}

std::string ConfiguredStore::Cell(const std::string& sql) {
    return TempDatabase::RowsOf(path().string(), sql).at(0).at(0);
}

std::string ConfiguredStore::MissingError() const {
    return "unable to open database file: " + path().string();
}
