// CrashVfs: a SQLite VFS of the tests' own over the default unix VFS that
// loses power, as SQLite's own crash tests do.
//
// What is written to a database, its journal or its WAL stays aside until
// the file is synced, as in a disk's cache; reads see it meanwhile. At the
// chosen moment (the nth write or sync from Reset()) the power goes: of what
// each file had not synced, every write is at random dropped, written, or
// torn (a random part of its sectors written, the rest as before), and from
// then on every call fails with an I/O error, as for a program whose machine
// went dark. PowerBack() lets calls through again, with nothing held aside,
// for the look at what the disk kept. While the object lives it is the
// process's default VFS.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <set>

#include "ShimVfs.h"

class CrashVfs {
public:
    CrashVfs();
    ~CrashVfs();
    CrashVfs(const CrashVfs&) = delete;
    CrashVfs& operator=(const CrashVfs&) = delete;

    // Counts from zero; the power goes at the `at`th write or sync (never
    // for 0), with the losses drawn from `seed`.
    void Reset(int at, uint32_t seed);
    int WritesAndSyncs() const noexcept { return count_; }
    bool Crashed() const noexcept { return crashed_; }
    void PowerBack() noexcept;

    struct File;
    // Called by the files.
    bool dark() const noexcept { return crashed_; }
    // Counts a write or sync; gives whether the power goes at it.
    bool losesPowerAt() noexcept;
    void opened(File* file) { files_.insert(file); }
    void closed(File* file) { files_.erase(file); }
    sqlite3_vfs* real() const noexcept { return real_; }

private:
    void crash();

    ShimVfs shim_;
    sqlite3_vfs* real_ = nullptr;
    std::set<File*> files_;
    int count_ = 0;
    int at_ = 0;
    bool crashed_ = false;
    std::mt19937 random_;
};
