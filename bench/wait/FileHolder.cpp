// The holder's side of the lock wait: it takes and keeps the file's write
// lock when asked, and watches for the window's row once it let go. Every
// wait of its own ends within kAnswerMs.
#include "FileHolder.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "MonotonicClock.h"
#include "SqliteHandle.h"
#include "WaitSettings.h"

namespace {

// Rows of `new` named `name`, or -1 while the file is busy.
long long rowsNamed(sqlite3* db, const std::string& name) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from new where name = ?1", -1, &select, nullptr) !=
        SQLITE_OK)
        return -1;
    sqlite3_bind_text(select, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const long long count =
        sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int64(select, 0) : -1;
    sqlite3_finalize(select);
    return count;
}

}  // namespace

int RunHolder(const char* path) {
    try {
        SqliteHandle file(path);
        std::string line;
        while (std::getline(std::cin, line)) {
            char name[128] = {};
            int ms = 0;
            if (std::sscanf(line.c_str(), "hold %d %127s", &ms, name) != 2) {
                std::cout << "error unknown request" << std::endl;
                continue;
            }
            sqlite3_busy_timeout(file.db, kAnswerMs);
            ExecSqlite(file.db, "BEGIN IMMEDIATE");
            ExecSqlite(file.db, "insert into new(name,covert)values('held',0)");
            std::cout << "locked" << std::endl;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ExecSqlite(file.db, "COMMIT");
            const long long released = NowNs();
            sqlite3_busy_timeout(file.db, 0);
            long long seen = -1;
            while (NowNs() - released < kAnswerMs * 1'000'000LL) {
                if (rowsNamed(file.db, name) > 0) {
                    seen = NowNs();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::cout << "released " << released << " " << seen << std::endl;
        }
    } catch (const std::exception& error) {
        std::cout << "error " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
