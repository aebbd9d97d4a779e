// SpillFile: making the nameless private file in the first folder that takes
// it, whole writes and reads, directly to the disk where it may.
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
#include <exception>
#include <new>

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

SpillFile::SpillFile(int descriptor, std::string folder)
    : fd_(descriptor), folder_(std::move(folder)) {
    // Direct I/O where the file system takes it and the writer can be had;
    // the page cache otherwise, which serves as well, at a higher cost.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_DIRECT) != 0) return;
    try {
        writer_ = std::make_unique<SpillWriter>(fd_);
    } catch (const std::exception&) {
        fcntl(fd_, F_SETFL, flags);
    }
}

SpillFile::SpillFile(SpillFile&& other) noexcept
    : fd_(other.fd_),
      folder_(std::move(other.folder_)),
      size_(other.size_),
      room_(other.room_),
      takesRoom_(other.takesRoom_),
      writer_(std::move(other.writer_)),
      filled_(other.filled_),
      failed_(std::move(other.failed_)) {
    other.fd_ = -1;
}

SpillFile::~SpillFile() {
    writer_.reset();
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
    if (failed_) return *failed_;
    uint64_t total = 0;
    for (const Part& part : parts) total += part.count;
    const uint64_t at = size_;
    if (total == 0) return at;
    takeRoomFor(at + total);
    const std::optional<Failure> failure =
        writer_ ? writeDirect(parts) : writeThrough(parts, total);
    if (failure) {
        failed_ = failure;
        return *failure;
    }
    size_ += total;
    return at;
}

std::optional<SpillFile::Failure> SpillFile::writeThrough(std::span<const Part> parts,
                                                          uint64_t total) {
    std::vector<iovec> left;
    left.reserve(parts.size());
    for (const Part& part : parts) {
        if (part.count != 0) left.push_back({const_cast<char*>(part.bytes), part.count});
    }
    uint64_t done = 0;
    size_t first = 0;
    while (done < total) {
        const int count = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
        const ssize_t written = pwritev(fd_, &left[first], count, static_cast<off_t>(size_ + done));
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
    return std::nullopt;
}

std::optional<SpillFile::Failure> SpillFile::writeDirect(std::span<const Part> parts) {
    constexpr size_t kAlign = SpillWriter::kAlign;
    constexpr size_t kBuffer = SpillWriter::kBuffer;
    auto fail = [this](int error) {
        failed_ = Failure{error, folder_};
        return failed_;
    };
    // The buffer being filled starts at the disk block where the bytes
    // written whole end.
    uint64_t start = size_ - filled_;
    char* buffer = writer_->Filling();
    for (const Part& part : parts) {
        const char* bytes = part.bytes;
        size_t left = part.count;
        while (left > 0) {
            const size_t taken = std::min(left, kBuffer - filled_);
            std::memcpy(buffer + filled_, bytes, taken);
            filled_ += taken;
            bytes += taken;
            left -= taken;
            if (filled_ < kBuffer) continue;
            if (const int error = writer_->Submit(start, kBuffer)) return fail(error);
            start += kBuffer;
            filled_ = 0;
            buffer = writer_->Filling();
        }
    }
    if (filled_ == 0) return std::nullopt;
    // The last disk block goes padded, and again with the bytes that follow
    // it, so that every byte appended is on the file once the writer is
    // done (Read, Finish).
    const size_t whole = filled_ / kAlign * kAlign;
    const size_t padded = (filled_ + kAlign - 1) / kAlign * kAlign;
    std::memset(buffer + filled_, 0, padded - filled_);
    if (const int error = writer_->Submit(start, padded)) return fail(error);
    filled_ -= whole;
    if (filled_ != 0) std::memcpy(writer_->Filling(), buffer + whole, filled_);
    return std::nullopt;
}

std::optional<SpillFile::Failure> SpillFile::Finish() {
    if (writer_ && !failed_) {
        if (const int error = writer_->Wait()) failed_ = Failure{error, folder_};
    }
    return failed_;
}

void SpillFile::Read(uint64_t offset, char* into, size_t count) {
    if (writer_) {
        readDirect(offset, into, count);
        return;
    }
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

void SpillFile::readDirect(uint64_t offset, char* into, size_t count) {
    constexpr size_t kAlign = SpillWriter::kAlign;
    auto failed = [this](int error) {
        return EDatabaseError(std::string("Cannot read back the result's temporary file in ") +
                              folder_ + ": " + std::strerror(error));
    };
    if (const int error = writer_->Wait()) throw failed(error);
    // Whole disk blocks into an aligned buffer, as direct I/O reads them.
    const uint64_t first = offset / kAlign * kAlign;
    const auto length =
        static_cast<size_t>((offset + count + kAlign - 1) / kAlign * kAlign - first);
    void* memory = nullptr;
    if (posix_memalign(&memory, kAlign, std::max(length, kAlign)) != 0) throw std::bad_alloc();
    const std::unique_ptr<void, void (*)(void*)> owner(memory, std::free);
    char* blocks = static_cast<char*>(memory);
    size_t done = 0;
    while (done < length) {
        const ssize_t read =
            pread(fd_, blocks + done, length - done, static_cast<off_t>(first + done));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) throw failed(read < 0 ? errno : EIO);
        done += static_cast<size_t>(read);
    }
    std::memcpy(into, blocks + (offset - first), count);
}
