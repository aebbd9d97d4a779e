// SpillFile: making the nameless private file, and whole writes and reads.
#include "data/result/SpillFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/provider/EDatabaseError.h"

namespace {

bool noRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// The folders to try, the user's cache first.
std::vector<std::string> folders() {
    std::vector<std::string> found;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache != nullptr && cache[0] == '/') {
        found.push_back(std::string(cache) + "/rowdesk");
    } else if (home != nullptr && home[0] == '/') {
        found.push_back(std::string(home) + "/.cache/rowdesk");
    }
    const char* temporary = std::getenv("TMPDIR");
    found.push_back(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp");
    return found;
}

// Makes `folder` and its parent for the user alone where they are missing.
void makeFolder(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) mkdir(folder.substr(0, slash).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
}

// A nameless file in `folder`, or -1 with errno set.
int nameless(const std::string& folder) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || noRoom(errno)) return fd;
    // File systems without O_TMPFILE: a fresh name, gone again at once.
    std::string name = folder + "/result-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

}  // namespace

std::string SpillFile::PreferredFolder() {
    return folders().front();
}

std::optional<SpillFile> SpillFile::Create() {
    bool full = false;
    for (const std::string& folder : folders()) {
        makeFolder(folder);
        const int fd = nameless(folder);
        if (fd >= 0) return SpillFile(fd, folder);
        full = full || noRoom(errno);
    }
    if (full) return std::nullopt;
    throw EDatabaseError(std::string("Cannot make a temporary file for the result: ") +
                         std::strerror(errno));
}

SpillFile::SpillFile(SpillFile&& other) noexcept
    : fd_(other.fd_), folder_(std::move(other.folder_)), size_(other.size_) {
    other.fd_ = -1;
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) close(fd_);
}

std::optional<uint64_t> SpillFile::Write(const char* bytes, size_t count) {
    const uint64_t at = size_;
    size_t done = 0;
    while (done < count) {
        const ssize_t written =
            pwrite(fd_, bytes + done, count - done, static_cast<off_t>(at + done));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && noRoom(errno)) return std::nullopt;
        if (written <= 0)
            throw EDatabaseError(std::string("Cannot write the result's temporary file in ") +
                                 folder_ + ": " + std::strerror(written < 0 ? errno : EIO));
        done += static_cast<size_t>(written);
    }
    size_ += count;
    return at;
}

void SpillFile::Read(uint64_t offset, char* into, size_t count) const {
    size_t done = 0;
    while (done < count) {
        const ssize_t read =
            pread(fd_, into + done, count - done, static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0)
            throw EDatabaseError(std::string("Cannot read back the result's temporary file in ") +
                                 folder_ + ": " + std::strerror(read < 0 ? errno : EIO));
        done += static_cast<size_t>(read);
    }
}
