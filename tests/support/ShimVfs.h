// ShimVfs: what the tests' VFSes over the default unix VFS share: the calls
// on the VFS itself that go straight through to the unix VFS, and the
// registration as the process's default VFS for as long as the object
// lives (the unix VFS is the default again after it).
#pragma once

#include <sqlite3.h>

class ShimVfs {
public:
    // A VFS named `name` whose files are `fileBytes` of its own ahead of the
    // unix VFS's file; `owner` is its pAppData. The caller fills in xOpen,
    // xDelete and xAccess before Register().
    ShimVfs(const char* name, int fileBytes, void* owner);
    ~ShimVfs();
    ShimVfs(const ShimVfs&) = delete;
    ShimVfs& operator=(const ShimVfs&) = delete;

    sqlite3_vfs& Vfs() noexcept { return vfs_; }
    void Register() { sqlite3_vfs_register(&vfs_, 1); }
    static sqlite3_vfs* Unix() { return sqlite3_vfs_find("unix"); }

private:
    sqlite3_vfs vfs_{};
};
