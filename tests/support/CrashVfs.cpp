// CrashVfs: the files hold their unsynced writes in memory, over the unix
// VFS's files, until a sync writes them through or the power goes.
#include "CrashVfs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The one live CrashVfs that all the static callbacks consult. The constructor sets it and the
// destructor clears it; the callbacks dereference it without a check.
CrashVfs* current = nullptr;

// The sector size reported to SQLite, and the unit in which a torn write reaches the disk.
constexpr int kSector = 512;

// One unsynced write: its offset and its own copy of the bytes, applied in arrival order.
struct Pending {
    sqlite3_int64 offset;
    std::string bytes;
};

}  // namespace

// base comes first, so SQLite's sqlite3_file pointer can be cast to File. real points into the
// same block, just after this struct.
struct CrashVfs::File {
    sqlite3_file base;
    sqlite3_file* real;             // the unix VFS's file, allocated behind this one
    std::vector<Pending>* pending;  // null for files whose writes go through
};

namespace {

// Valid only because base is File's first member.
CrashVfs::File* shim(sqlite3_file* file) {
    return reinterpret_cast<CrashVfs::File*>(file);
}

sqlite3_file* realOf(sqlite3_file* file) {
    return shim(file)->real;
}

// Sends one held write straight to the unix file.
int writeThrough(sqlite3_file* real, const Pending& write) {
    return real->pMethods->xWrite(real, write.bytes.data(), static_cast<int>(write.bytes.size()),
                                  write.offset);
}

// The file leaves files_ so that crash() no longer touches it. Its still-pending writes are freed
// without being written.
int crashClose(sqlite3_file* file) {
    CrashVfs::File* own = shim(file);
    current->closed(own);
    delete own->pending;
    own->pending = nullptr;
    return own->real->pMethods->xClose(own->real);
}

int crashRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    if (current->dark()) return SQLITE_IOERR_READ;
    CrashVfs::File* own = shim(file);
    // Zeroing first means any bytes the real read leaves unfilled read as zeros, before the
    // pending writes are laid over them.
    std::memset(buffer, 0, static_cast<size_t>(amount));
    int code = own->real->pMethods->xRead(own->real, buffer, amount, offset);
    // Files without a buffer, and real errors other than a short read, pass through. A short read
    // is kept, because pending writes may extend the file past what the disk holds.
    if (own->pending == nullptr || (code != SQLITE_OK && code != SQLITE_IOERR_SHORT_READ))
        return code;
    sqlite3_int64 size = 0;
    own->real->pMethods->xFileSize(own->real, &size);
    auto* bytes = static_cast<char*>(buffer);
    // Later writes overwrite earlier ones where they overlap. Example: a read at 1000 of 512 bytes
    // and a pending write at 1200 of 1024 bytes give from=1200 and to=1512, so 312 bytes are
    // copied into buffer+200.
    for (const Pending& write : *own->pending) {
        const sqlite3_int64 end = write.offset + static_cast<sqlite3_int64>(write.bytes.size());
        size = std::max(size, end);
        const sqlite3_int64 from = std::max(offset, write.offset);
        const sqlite3_int64 to = std::min(offset + amount, end);
        if (from < to)
            std::memcpy(bytes + (from - offset), write.bytes.data() + (from - write.offset),
                        static_cast<size_t>(to - from));
    }
    // The read counts as full only if it ends within the size, where the size covers both the disk
    // and the pending writes.
    return offset + amount <= size ? SQLITE_OK : SQLITE_IOERR_SHORT_READ;
}

int crashWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    // The write at which the power goes fails and is never held. Once dark, losesPowerAt is not
    // evaluated, so later writes are not counted.
    if (current->dark() || current->losesPowerAt()) return SQLITE_IOERR_WRITE;
    CrashVfs::File* own = shim(file);
    if (own->pending == nullptr)
        return own->real->pMethods->xWrite(own->real, buffer, amount, offset);
    own->pending->push_back(
        {offset, std::string(static_cast<const char*>(buffer), static_cast<size_t>(amount))});
    return SQLITE_OK;
}

// A truncate is neither counted nor a point where the power can go.
int crashTruncate(sqlite3_file* file, sqlite3_int64 size) {
    if (current->dark()) return SQLITE_IOERR_TRUNCATE;
    CrashVfs::File* own = shim(file);
    // The truncation itself reaches the disk at once; writes beyond the
    // new end are gone with it.
    if (own->pending != nullptr) {
        // Example with size 4096: a write at 4000 of 200 bytes is cut to 96 bytes, and a write at
        // 5000 is emptied but stays in the list.
        for (Pending& write : *own->pending) {
            if (write.offset >= size) {
                write.bytes.clear();
            } else if (write.offset + static_cast<sqlite3_int64>(write.bytes.size()) > size) {
                write.bytes.resize(static_cast<size_t>(size - write.offset));
            }
        }
    }
    return own->real->pMethods->xTruncate(own->real, size);
}

// A sync counts toward the crash point just as a write does. On success, the held writes go
// through in order before the real sync.
int crashSync(sqlite3_file* file, int flags) {
    if (current->dark() || current->losesPowerAt()) return SQLITE_IOERR_FSYNC;
    CrashVfs::File* own = shim(file);
    if (own->pending != nullptr) {
        for (const Pending& write : *own->pending) {
            const int code = writeThrough(own->real, write);
            // If a write-through fails, the list is kept, so a later sync rewrites all of it.
            if (code != SQLITE_OK) return code;
        }
        own->pending->clear();
    }
    return own->real->pMethods->xSync(own->real, flags);
}

// The size includes the extent of the held writes, matching what crashRead reports.
int crashFileSize(sqlite3_file* file, sqlite3_int64* size) {
    if (current->dark()) return SQLITE_IOERR_FSTAT;
    CrashVfs::File* own = shim(file);
    const int code = own->real->pMethods->xFileSize(own->real, size);
    if (code != SQLITE_OK || own->pending == nullptr) return code;
    for (const Pending& write : *own->pending)
        *size = std::max(*size, write.offset + static_cast<sqlite3_int64>(write.bytes.size()));
    return SQLITE_OK;
}

int crashLock(sqlite3_file* file, int level) {
    if (current->dark()) return SQLITE_IOERR_LOCK;
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

// Unlocking is not refused when dark, so locks can still be let go after the crash.
int crashUnlock(sqlite3_file* file, int level) {
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int crashCheckReservedLock(sqlite3_file* file, int* result) {
    if (current->dark()) return SQLITE_IOERR_CHECKRESERVEDLOCK;
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), result);
}

int crashFileControl(sqlite3_file* file, int op, void* argument) {
    return realOf(file)->pMethods->xFileControl(realOf(file), op, argument);
}

int crashSectorSize(sqlite3_file*) {
    return kSector;
}

int crashDeviceCharacteristics(sqlite3_file*) {
    // No promise of atomic or ordered writes: the disk of the crash tests.
    return 0;
}

int crashShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped) {
    if (current->dark()) return SQLITE_IOERR_SHMMAP;
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, mapped);
}

int crashShmLock(sqlite3_file* file, int offset, int n, int flags) {
    // When dark, only taking a shared-memory lock fails; letting one go still reaches the unix
    // VFS.
    if (current->dark() && (flags & SQLITE_SHM_LOCK) != 0) return SQLITE_IOERR_SHMLOCK;
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}

void crashShmBarrier(sqlite3_file* file) {
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int crashShmUnmap(sqlite3_file* file, int deleteFlag) {
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

// Version 2 includes the shared-memory methods; the last two slots, xFetch and xUnfetch, are left
// null because version 2 files do not use them.
const sqlite3_io_methods crashMethods = {
    2,
    crashClose,
    crashRead,
    crashWrite,
    crashTruncate,
    crashSync,
    crashFileSize,
    crashLock,
    crashUnlock,
    crashCheckReservedLock,
    crashFileControl,
    crashSectorSize,
    crashDeviceCharacteristics,
    crashShmMap,
    crashShmLock,
    crashShmBarrier,
    crashShmUnmap,
    nullptr,
    nullptr,
};

// pAppData holds the CrashVfs that the constructor passed to shim_.
sqlite3_vfs* realVfs(sqlite3_vfs* vfs) {
    return static_cast<CrashVfs*>(vfs->pAppData)->real();
}

int crashOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    if (current->dark()) return SQLITE_IOERR;
    CrashVfs::File* own = shim(file);
    // The unix file is placed directly after this struct, in the block SQLite handed over.
    own->real = reinterpret_cast<sqlite3_file*>(own + 1);
    own->pending = nullptr;
    own->base.pMethods = nullptr;
    const int code = realVfs(vfs)->xOpen(realVfs(vfs), name, own->real, flags, outFlags);
    // If the unix open left no methods, base.pMethods stays null, so SQLite will not close this
    // file, and it is never registered.
    if (own->real->pMethods == nullptr) return code;
    own->base.pMethods = &crashMethods;
    // Only the main database, its rollback journal and its WAL hold their writes aside; every
    // other file writes through at once.
    if ((flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) != 0)
        own->pending = new std::vector<Pending>();
    // Registered so that crash() can reach its pending writes.
    current->opened(own);
    return code;
}

int crashDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    if (current->dark()) return SQLITE_IOERR_DELETE;
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}

int crashAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    if (current->dark()) return SQLITE_IOERR_ACCESS;
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, result);
}

}  // namespace

CrashVfs::CrashVfs()
    : shim_("rowdesk-crash", static_cast<int>(sizeof(File)), this), real_(ShimVfs::Unix()) {
    shim_.Vfs().xOpen = crashOpen;
    shim_.Vfs().xDelete = crashDelete;
    shim_.Vfs().xAccess = crashAccess;
    // current is set before Register, so any file opened through this VFS finds it.
    current = this;
    shim_.Register();
}

CrashVfs::~CrashVfs() {
    current = nullptr;
}

// Example: Reset(3, s) lets the first and second writes or syncs pass and crashes at the third. At
// 0 it never crashes, because the count is at least 1 once incremented.
void CrashVfs::Reset(int at, uint32_t seed) {
    count_ = 0;
    at_ = at;
    crashed_ = false;
    random_.seed(seed);
}

// at_ becomes 0 so the power cannot go again. The crash already cleared the held writes.
void CrashVfs::PowerBack() noexcept {
    crashed_ = false;
    at_ = 0;
}

// Increments on every call, so it can equal at_ only once per Reset.
bool CrashVfs::losesPowerAt() noexcept {
    if (++count_ != at_) return false;
    crash();
    return true;
}

void CrashVfs::crash() {
    for (File* file : files_) {
        if (file->pending == nullptr) continue;
        for (const Pending& write : *file->pending) {
            // Each held write gets one of three fates, drawn from the seeded generator, so one
            // seed repeats the same draws.
            switch (random_() % 3) {
                case 0:  // dropped
                    break;
                case 1:
                    writeThrough(file->real, write);
                    break;
                default:  // torn: some of its sectors reach the disk
                    // Example: a torn 1536-byte write tries sectors at 0, 512 and 1024, and each
                    // reaches the disk on a separate coin flip.
                    for (size_t at = 0; at < write.bytes.size(); at += kSector) {
                        if (random_() % 2 == 0) continue;
                        writeThrough(file->real, {write.offset + static_cast<sqlite3_int64>(at),
                                                  write.bytes.substr(at, kSector)});
                    }
                    break;
            }
        }
        // Cleared so that nothing is held aside after PowerBack.
        file->pending->clear();
    }
    crashed_ = true;
}
