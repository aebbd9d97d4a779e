// SpillFile: making the nameless private file in the first folder that takes
// it, and whole writes and reads.
#include "data/result/SpillFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "data/provider/EDatabaseError.h"

namespace {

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

std::variant<uint64_t, SpillFile::Failure> SpillFile::Write(const char* bytes, size_t count) {
    const uint64_t at = size_;
    size_t done = 0;
    while (done < count) {
        const ssize_t written =
            pwrite(fd_, bytes + done, count - done, static_cast<off_t>(at + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Failure{written < 0 ? errno : EIO, folder_};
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
