// SpillFile: the temporary file of one result, where blocks of its cells go
// once the result holds more than it may keep in memory.
//
// The file is the program's own and nobody else's: it is made with mode 0600
// in the user's cache folder ($XDG_CACHE_HOME/rowdesk, else
// ~/.cache/rowdesk, made with mode 0700), or in the system's temporary
// folder where that cannot be had, and it has no name from the moment it
// exists (O_TMPFILE, or a name unlinked at once), so it goes with the
// descriptor: when the result is dropped, and when the program ends in any
// way, killed included.
//
// Blocks are appended and read back by the offset Write gave. A disk without
// room is no error here: Write gives nullopt and the result says what that
// means; any other failure raises EDatabaseError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class SpillFile {
public:
    // Makes the file; nullopt when no folder has room for it.
    static std::optional<SpillFile> Create();
    // The folder tried first (for messages).
    static std::string PreferredFolder();
    SpillFile(SpillFile&& other) noexcept;
    SpillFile& operator=(SpillFile&& other) = delete;
    SpillFile(const SpillFile&) = delete;
    ~SpillFile();

    std::optional<uint64_t> Write(const char* bytes, size_t count);
    void Read(uint64_t offset, char* into, size_t count) const;
    // The folder the file lies in (for messages).
    const std::string& Folder() const noexcept { return folder_; }

private:
    SpillFile(int descriptor, std::string folder) : fd_(descriptor), folder_(std::move(folder)) {}

    int fd_ = -1;
    std::string folder_;
    uint64_t size_ = 0;
};
