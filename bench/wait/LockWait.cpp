// The lock wait on SQLite: the holder process takes the file's write lock,
// the window's insert waits for it, and the holder times how soon the row
// is stored once it committed. A holder that does not answer within
// kAnswerMs leaves the figures nan, with a line saying so.
#include "LockWait.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "HolderProcess.h"
#include "InsertWhileHeld.h"
#include "SampleTable.h"
#include "SqliteHandle.h"
#include "WaitSettings.h"
#include "Window.h"
#include "records/RecordStoreSettings.h"

LockFigures MeasureLockWait(bool wal, NotedErrors& errors, DialogWatch& dialogs) {
    const std::string figure = std::string("lock_wait_") + (wal ? "wal" : "rollback");
    const std::filesystem::path path = ConfiguredDatabasePath();
    RemoveDatabase(path);
    SampleTable::Build(path, kWindowRows, SampleTable::Kind::Shell);
    if (wal) {
        SqliteHandle file(path.string());
        ExecSqlite(file.db, "PRAGMA journal_mode=WAL");
    }
    LockFigures figures;
    {
        Window window;
        HolderProcess holder(path.string());
        const std::string name = "waited-" + figure;
        holder.Send("hold " + std::to_string(kHoldMs) + " " + name);
        const auto locked = holder.Next(kAnswerMs);
        if (locked != "locked") {
            std::printf("%s: the other process did not lock the file (%s)\n", figure.c_str(),
                        locked.value_or("no answer").c_str());
            return figures;
        }
        auto released = [&] {
            Release release;
            const auto answer = holder.Next(kAnswerMs);
            if (!answer || std::sscanf(answer->c_str(), "released %lld %lld", &release.releasedNs,
                                       &release.storedNs) != 2)
                std::printf("%s: the other process did not release the file (%s)\n", figure.c_str(),
                            answer.value_or("no answer").c_str());
            return release;
        };
        figures = ClickInsertWhileHeld(figure.c_str(), *window, name, released, errors, dialogs);
    }
    RemoveDatabase(path);
    return figures;
}
