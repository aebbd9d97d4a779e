// ShimVfs: the calls on the VFS itself, passed to the unix VFS.
#include "ShimVfs.h"

namespace {

int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    // Each forwarder passes the unix VFS, not the shim, as the first argument, since the unix
    // methods work on their own object.
    return ShimVfs::Unix()->xFullPathname(ShimVfs::Unix(), name, size, out);
}

int randomness(sqlite3_vfs*, int size, char* out) {
    return ShimVfs::Unix()->xRandomness(ShimVfs::Unix(), size, out);
}

int sleep(sqlite3_vfs*, int microseconds) {
    return ShimVfs::Unix()->xSleep(ShimVfs::Unix(), microseconds);
}

int currentTime(sqlite3_vfs*, double* now) {
    return ShimVfs::Unix()->xCurrentTime(ShimVfs::Unix(), now);
}

int lastError(sqlite3_vfs*, int size, char* out) {
    return ShimVfs::Unix()->xGetLastError(ShimVfs::Unix(), size, out);
}

int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return ShimVfs::Unix()->xCurrentTimeInt64(ShimVfs::Unix(), now);
}

}  // namespace

ShimVfs::ShimVfs(const char* name, int fileBytes, void* owner) {
    sqlite3_vfs* unix = Unix();
    // Version 2 covers the fields up to xCurrentTimeInt64; the system-call hooks of version 3 stay
    // unset.
    vfs_.iVersion = 2;
    // Each file is the shim's own bytes followed by the unix file: with fileBytes 16 and a unix
    // szOsFile of 100, SQLite sets aside 116 bytes per open file.
    vfs_.szOsFile = fileBytes + unix->szOsFile;
    vfs_.mxPathname = unix->mxPathname;
    vfs_.zName = name;
    vfs_.pAppData = owner;
    vfs_.xFullPathname = fullPathname;
    vfs_.xRandomness = randomness;
    vfs_.xSleep = sleep;
    vfs_.xCurrentTime = currentTime;
    vfs_.xGetLastError = lastError;
    vfs_.xCurrentTimeInt64 = currentTimeInt64;
}

ShimVfs::~ShimVfs() {
    // Taking the shim out and registering the unix VFS with 1 makes the unix VFS the default
    // again.
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(Unix(), 1);
}
