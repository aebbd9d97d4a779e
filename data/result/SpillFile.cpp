// SpillFile: making the nameless private file in the first folder that takes
// it, and whole writes and reads.
#include "data/result/SpillFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "data/provider/EDatabaseError.h"

namespace {

// The step in which room on the disk is taken ahead of the writes.
constexpr uint64_t kRoomStep = uint64_t{64} << 20;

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

// Makes `folder` and its parent for the user alone where they are missing;
// gives 0, or the errno of the folder that could not be made.
int makeFolder(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 &&
        mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

// A nameless file in `folder`, or -1 with errno set.
int nameless(const std::string& folder) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // File systems without O_TMPFILE (and kernels that do not know it): a
    // fresh name, gone again at once.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + "/result-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

}  // namespace

bool SpillFile::Failure::NoRoom() const noexcept {
    return error == ENOSPC || error == EDQUOT;
}

std::variant<SpillFile, std::vector<SpillFile::Failure>> SpillFile::Create() {
    std::vector<Failure> failures;
    for (const std::string& folder : folders()) {
        const int error = makeFolder(folder);
        if (error != 0) {
            failures.push_back({error, folder});
            continue;
        }
        const int fd = nameless(folder);
        if (fd >= 0) return SpillFile(fd, folder);
        failures.push_back({errno, folder});
    }
    return failures;
}

SpillFile::SpillFile(SpillFile&& other) noexcept
    : fd_(other.fd_), folder_(std::move(other.folder_)), size_(other.size_) {
    other.fd_ = -1;
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) close(fd_);
}

void SpillFile::takeRoomFor(uint64_t size) noexcept {
    if (!takesRoom_ || size <= room_) return;
    const uint64_t next = (size + kRoomStep - 1) / kRoomStep * kRoomStep;
    if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(room_),
                  static_cast<off_t>(next - room_)) == 0) {
        room_ = next;
    } else {
        takesRoom_ = false;
    }
}

std::variant<uint64_t, SpillFile::Failure> SpillFile::Write(std::span<const Part> parts) {
    std::vector<iovec> left;
    left.reserve(parts.size());
    uint64_t total = 0;
    for (const Part& part : parts) {
        if (part.count == 0) continue;
        left.push_back({const_cast<char*>(part.bytes), part.count});
        total += part.count;
    }
    const uint64_t at = size_;
    takeRoomFor(at + total);
    uint64_t done = 0;
    size_t first = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
        const ssize_t written = pwritev(fd_, &left[first], count, static_cast<off_t>(at + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Failure{written < 0 ? errno : EIO, folder_};
        done += static_cast<uint64_t>(written);
        // Past the parts written whole, and into the one written in part.
        auto rest = static_cast<size_t>(written);
        while (rest > 0 && rest >= left[first].iov_len) rest -= left[first++].iov_len;
        if (rest > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + rest;
            left[first].iov_len -= rest;
        }
    }
    size_ += total;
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
