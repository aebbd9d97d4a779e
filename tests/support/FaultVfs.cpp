// FaultVfs: the shim's files forward every call to the unix VFS's own file,
// counting and, once, failing the calls of the kind armed.
#include "FaultVfs.h"

#include <cstring>

namespace {

// The one live FaultVfs that the static callbacks consult. The constructor sets it and the
// destructor clears it.
FaultVfs* current = nullptr;

// base comes first, so SQLite's pointer casts to ShimFile; real points just past it.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;  // the unix VFS's file, allocated behind this one
};

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<ShimFile*>(file)->real;
}

// The error the unix VFS gives for the fault on a call of `kind`.
int codeFor(FaultVfs::Kind kind, FaultVfs::Fault fault) {
    using Kind = FaultVfs::Kind;
    using Fault = FaultVfs::Fault;
    // A write failing with ENOSPC reads as SQLITE_FULL, and a lock refused with EACCES reads as
    // SQLITE_BUSY; every other fault gives the kind's I/O error.
    switch (kind) {
        case Kind::Read:
            return SQLITE_IOERR_READ;
        case Kind::Write:
            return fault == Fault::Enospc ? SQLITE_FULL : SQLITE_IOERR_WRITE;
        case Kind::Sync:
            return SQLITE_IOERR_FSYNC;
        case Kind::Truncate:
            return SQLITE_IOERR_TRUNCATE;
        case Kind::Lock:
            // A lock refused for lack of rights reads as another's hold.
            return fault == Fault::Eacces ? SQLITE_BUSY : SQLITE_IOERR_LOCK;
        case Kind::ShmMap:
            return SQLITE_IOERR_SHMMAP;
    }
    // Reached only for a Kind value the switch does not list.
    return SQLITE_IOERR;
}

int shimClose(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    // Closes the unix file only if it has methods; otherwise it reports success.
    return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

int shimRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    // Every read is counted here, whether or not a fault is armed, and only the armed one fails.
    if (current->fails(FaultVfs::Kind::Read)) {
        if (current->fault() == FaultVfs::Fault::ShortRead) {
            // The first half arrives, and reading on for the rest fails, as
            // the unix VFS reports a read the disk cut short within the
            // file (only a read past the file's end is a short read to
            // SQLite, which takes the rest as zeros).
            sqlite3_file* real = realOf(file);
            // Example: for a 4096-byte read, 2048 bytes are read and the other 2048 stay zero, and
            // the call still fails with SQLITE_IOERR_READ.
            const int half = amount / 2;
            std::memset(buffer, 0, static_cast<size_t>(amount));
            if (half > 0) real->pMethods->xRead(real, buffer, half, offset);
        }
        return codeFor(FaultVfs::Kind::Read, current->fault());
    }
    sqlite3_file* real = realOf(file);
    return real->pMethods->xRead(real, buffer, amount, offset);
}

int shimWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    if (current->fails(FaultVfs::Kind::Write))
        return codeFor(FaultVfs::Kind::Write, current->fault());
    sqlite3_file* real = realOf(file);
    return real->pMethods->xWrite(real, buffer, amount, offset);
}

int shimTruncate(sqlite3_file* file, sqlite3_int64 size) {
    if (current->fails(FaultVfs::Kind::Truncate))
        return codeFor(FaultVfs::Kind::Truncate, current->fault());
    sqlite3_file* real = realOf(file);
    return real->pMethods->xTruncate(real, size);
}

int shimSync(sqlite3_file* file, int flags) {
    if (current->fails(FaultVfs::Kind::Sync))
        return codeFor(FaultVfs::Kind::Sync, current->fault());
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSync(real, flags);
}

// File size, unlock, reserved-lock checks and file controls are neither counted nor ever failed.
int shimFileSize(sqlite3_file* file, sqlite3_int64* size) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileSize(real, size);
}

int shimLock(sqlite3_file* file, int level) {
    if (current->fails(FaultVfs::Kind::Lock))
        return codeFor(FaultVfs::Kind::Lock, current->fault());
    sqlite3_file* real = realOf(file);
    return real->pMethods->xLock(real, level);
}

int shimUnlock(sqlite3_file* file, int level) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xUnlock(real, level);
}

int shimCheckReservedLock(sqlite3_file* file, int* result) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xCheckReservedLock(real, result);
}

int shimFileControl(sqlite3_file* file, int op, void* argument) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileControl(real, op, argument);
}

int shimSectorSize(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSectorSize(real);
}

int shimDeviceCharacteristics(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

int shimShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped) {
    if (current->fails(FaultVfs::Kind::ShmMap))
        return codeFor(FaultVfs::Kind::ShmMap, current->fault());
    sqlite3_file* real = realOf(file);
    return real->pMethods->xShmMap(real, region, size, extend, mapped);
}

int shimShmLock(sqlite3_file* file, int offset, int n, int flags) {
    // Only taking a lock can fail for want of it; letting go always works.
    if ((flags & SQLITE_SHM_LOCK) != 0 && current->fails(FaultVfs::Kind::Lock))
        return current->fault() == FaultVfs::Fault::Eacces ? SQLITE_BUSY : SQLITE_IOERR_SHMLOCK;
    sqlite3_file* real = realOf(file);
    return real->pMethods->xShmLock(real, offset, n, flags);
}

void shimShmBarrier(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    real->pMethods->xShmBarrier(real);
}

int shimShmUnmap(sqlite3_file* file, int deleteFlag) {
    sqlite3_file* real = realOf(file);
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int shimFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    // No memory-mapped pages: every page is read through xRead, where the
    // faults are.
    (void)file;
    (void)offset;
    (void)amount;
    *pages = nullptr;
    return SQLITE_OK;
}

int shimUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    sqlite3_file* real = realOf(file);
    // A null page, the only kind shimFetch hands out, needs nothing from the unix file.
    return page == nullptr ? SQLITE_OK : real->pMethods->xUnfetch(real, offset, page);
}

// Version 3, so SQLite calls shimFetch and shimUnfetch, and every page is sent back to xRead.
const sqlite3_io_methods shimMethods = {
    3,
    shimClose,
    shimRead,
    shimWrite,
    shimTruncate,
    shimSync,
    shimFileSize,
    shimLock,
    shimUnlock,
    shimCheckReservedLock,
    shimFileControl,
    shimSectorSize,
    shimDeviceCharacteristics,
    shimShmMap,
    shimShmLock,
    shimShmBarrier,
    shimShmUnmap,
    shimFetch,
    shimUnfetch,
};

// Opening is never counted or failed. base.pMethods stays null unless the unix file opened with
// methods, so a failed open leaves nothing to close.
int shimOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* owner = static_cast<FaultVfs*>(vfs->pAppData);
    auto* shim = reinterpret_cast<ShimFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->base.pMethods = nullptr;
    // The unix VFS opens its file in the bytes just after the ShimFile.
    const int code = owner->real()->xOpen(owner->real(), name, shim->real, flags, outFlags);
    if (shim->real->pMethods != nullptr) shim->base.pMethods = &shimMethods;
    return code;
}

int shimDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    sqlite3_vfs* real = static_cast<FaultVfs*>(vfs->pAppData)->real();
    return real->xDelete(real, name, syncDir);
}

int shimAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    sqlite3_vfs* real = static_cast<FaultVfs*>(vfs->pAppData)->real();
    return real->xAccess(real, name, flags, result);
}

}  // namespace

FaultVfs::FaultVfs()
    : shim_("rowdesk-fault", static_cast<int>(sizeof(ShimFile)), this), real_(ShimVfs::Unix()) {
    shim_.Vfs().xOpen = shimOpen;
    shim_.Vfs().xDelete = shimDelete;
    shim_.Vfs().xAccess = shimAccess;
    current = this;
    shim_.Register();
}

FaultVfs::~FaultVfs() {
    current = nullptr;
}

// Clears the counts and disarms, for the plain counting run.
void FaultVfs::Reset() noexcept {
    calls_ = {};
    armed_ = false;
    fired_ = false;
}

// The counts restart, so n counts from the arming. Example: Arm(Write, 2, Enospc) passes the first
// write, returns SQLITE_FULL for the second, and passes every write after it.
void FaultVfs::Arm(Kind kind, int n, Fault fault) noexcept {
    calls_ = {};
    armed_ = true;
    fired_ = false;
    kind_ = kind;
    at_ = n;
    fault_ = fault;
}

// Counts every call of the kind even when disarmed. It fires at most once, because the count
// passes at_ only once.
bool FaultVfs::fails(Kind kind) noexcept {
    const int call = ++calls_[static_cast<size_t>(kind)];
    if (!armed_ || kind != kind_ || call != at_) return false;
    fired_ = true;
    return true;
}

// Indexed by the enum's value, so the names must follow Kind's order.
const char* FaultVfs::KindName(Kind kind) {
    static const char* const names[] = {"read", "write", "sync", "truncate", "lock", "shm-map"};
    return names[static_cast<size_t>(kind)];
}

const char* FaultVfs::FaultName(Fault fault) {
    static const char* const names[] = {"EIO", "ENOSPC", "EACCES", "short read"};
    return names[static_cast<size_t>(fault)];
}

// Read can fail with EIO or a short read, Write with EIO or ENOSPC, and Lock with EIO or EACCES;
// every other kind fails only with EIO.
std::vector<FaultVfs::Fault> FaultVfs::FaultsOf(Kind kind) {
    switch (kind) {
        case Kind::Read:
            return {Fault::Eio, Fault::ShortRead};
        case Kind::Write:
            return {Fault::Eio, Fault::Enospc};
        case Kind::Lock:
            return {Fault::Eio, Fault::Eacces};
        default:
            return {Fault::Eio};
    }
}
