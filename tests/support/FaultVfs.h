// FaultVfs: a SQLite VFS of the tests' own over the default unix VFS, which
// fails one chosen call the way a failing disk does, as SQLite's own tests
// force their I/O errors.
//
// While the object lives it is the process's default VFS, so every
// connection opened meanwhile goes through it, the program's own included,
// which therefore needs no setting to choose it. It counts the calls of each
// kind on every file it opened since Reset(); Arm() makes the nth call of a
// kind from then on fail once, with the error the unix VFS would give for
// that errno (or, for a short read, a buffer cut short and zero-filled, as
// SQLite asks of a VFS); every other call goes through unchanged.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <vector>

#include "ShimVfs.h"

class FaultVfs {
public:
    enum class Kind { Read, Write, Sync, Truncate, Lock, ShmMap };
    static constexpr int kKinds = 6;
    enum class Fault { Eio, Enospc, Eacces, ShortRead };

    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // Counts every kind from zero, and disarms.
    void Reset() noexcept;
    // The `n`th call of `kind` from now on fails with `fault`.
    void Arm(Kind kind, int n, Fault fault) noexcept;
    void Disarm() noexcept { armed_ = false; }
    int Calls(Kind kind) const noexcept { return calls_[static_cast<size_t>(kind)]; }
    // Whether the armed call came.
    bool Fired() const noexcept { return fired_; }

    static const char* KindName(Kind kind);
    static const char* FaultName(Fault fault);
    // The faults a call of `kind` can meet on a real disk.
    static std::vector<Fault> FaultsOf(Kind kind);

    // Whether this call of `kind` is the one to fail; counts it.
    bool fails(Kind kind) noexcept;
    Fault fault() const noexcept { return fault_; }
    sqlite3_vfs* real() const noexcept { return real_; }

private:
    ShimVfs shim_;
    sqlite3_vfs* real_ = nullptr;
    std::array<int, kKinds> calls_{};
    bool armed_ = false;
    bool fired_ = false;
    Kind kind_ = Kind::Read;
    int at_ = 0;
    Fault fault_ = Fault::Eio;
};
