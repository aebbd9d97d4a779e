#include "ProviderDatabase.h"

void ProviderDatabase::Fill(int count) {
    std::string sql = "BEGIN;";
    for (int i = 1; i <= count; ++i) {
        sql += "INSERT INTO new(name, covert) VALUES ('row " + std::to_string(i) + "', " +
               std::to_string(i) + ".5);";
    }
    Exec(sql + "COMMIT;");
}
