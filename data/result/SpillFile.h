// SpillFile: the temporary file of one result, where blocks of its cells go
// once the result holds more than it may keep in memory.
//
// The file is the program's own and nobody else's: it is made with mode 0600
// in the user's cache folder ($XDG_CACHE_HOME/rowdesk, else
// ~/.cache/rowdesk, made with mode 0700), or in the system's temporary
// folder ($TMPDIR, else /tmp) where the cache folder cannot be had or
// written, and it has no name from the moment it exists (O_TMPFILE, or a
// name unlinked at once), so it goes with the descriptor: when the result is
// dropped, and when the program ends in any way, killed included.
//
// Blocks are appended, many in one write, and read back by the offset Write
// gave. Room on the disk is taken ahead in large steps (without growing the
// file), so that the file system lays the file out in few pieces and each
// write costs it less; where it cannot give that room, the writes alone tell
// whether there is any. The file is scratch: nothing is ever synced.
//
// Where the file system takes direct I/O, the bytes go to the disk without
// passing through the page cache, whose pages would cost the program more to
// fill than the blocks cost to make: Write copies them into aligned buffers
// that a thread of the file's own writes behind it (SpillWriter), the last
// part of a disk block padded and written again with the bytes that follow.
// A write that fails there is told by the next Write, or by Finish, which
// the result calls when its reading ends; Read first waits for the writes on
// their way. Elsewhere each Write is one or a few pwritev calls.
//
// Making the file and writing it raise nothing: they give what failed (the
// error number and the folder), for the result to say what that means for
// its reading; a failed read back raises EDatabaseError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "data/result/SpillWriter.h"

class SpillFile {
public:
    // Why a folder could not take the file, or the file a write.
    struct Failure {
        int error;  // errno
        std::string folder;
        // The disk or the user's quota is full (ENOSPC, EDQUOT).
        bool NoRoom() const noexcept;
    };

    // Makes the file in the first folder that takes it; else what failed in
    // each folder tried, in order.
    static std::variant<SpillFile, std::vector<Failure>> Create();
    SpillFile(SpillFile&& other) noexcept;
    SpillFile& operator=(SpillFile&& other) = delete;
    SpillFile(const SpillFile&) = delete;
    ~SpillFile();

    // Bytes to append, where they lie.
    struct Part {
        const char* bytes;
        size_t count;
    };
    // Appends the parts one after another, in as few system calls as it may;
    // gives the offset of the first, or what failed, here or in a write
    // still on its way before (nothing more is then written, and every
    // later Write gives the same failure).
    std::variant<uint64_t, Failure> Write(std::span<const Part> parts);
    // Waits for the writes on their way; gives what failed of them.
    std::optional<Failure> Finish();
    void Read(uint64_t offset, char* into, size_t count);
    // The folder the file lies in (for messages).
    const std::string& Folder() const noexcept { return folder_; }

private:
    SpillFile(int descriptor, std::string folder);
    void takeRoomFor(uint64_t size) noexcept;
    std::optional<Failure> writeDirect(std::span<const Part> parts);
    std::optional<Failure> writeThrough(std::span<const Part> parts, uint64_t total);
    void readDirect(uint64_t offset, char* into, size_t count);

    int fd_ = -1;
    std::string folder_;
    uint64_t size_ = 0;
    uint64_t room_ = 0;      // bytes the disk has given the file so far
    bool takesRoom_ = true;  // until the file system refuses once
    // For direct I/O: the writer, and how far its buffer being filled holds
    // the file's bytes (from the disk block where the written ones end).
    std::unique_ptr<SpillWriter> writer_;
    size_t filled_ = 0;
    std::optional<Failure> failed_;
};
