// SpillWriter: the thread that writes the handed-over buffer while the
// caller fills the other, and the fall-back to the page cache where the file
// system takes no direct I/O.
#include "data/result/SpillWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

// Matches posix_memalign, whose memory is released with std::free.
void SpillWriter::Free::operator()(char* p) const noexcept {
    std::free(p);
}

namespace {

char* alignedBuffer() {
    void* memory = nullptr;
    // posix_memalign reports failure through its return value rather than errno, so any nonzero
    // result becomes std::bad_alloc.
    if (posix_memalign(&memory, SpillWriter::kAlign, SpillWriter::kBuffer) != 0)
        throw std::bad_alloc();
    return static_cast<char*>(memory);
}

}  // namespace

SpillWriter::SpillWriter(int fd) : fd_(fd) {
    buffers_[0].reset(alignedBuffer());
    buffers_[1].reset(alignedBuffer());
    // Started last, once both buffers exist.
    thread_ = std::thread([this] { run(); });
}

SpillWriter::~SpillWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so run cannot miss it; run still finishes a write already handed
        // over, since it tests pending_ first.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

int SpillWriter::Submit(uint64_t offset, size_t bytes) {
    std::unique_lock lock(mutex_);
    // Waiting here keeps at most one write in flight, and the buffer handed out next, which that
    // write used, is free to refill.
    changed_.wait(lock, [this] { return !pending_; });
    if (error_ != 0) return error_;
    bytes_ = buffers_[filling_].get();
    count_ = bytes;
    offset_ = offset;
    pending_ = true;
    filling_ = 1 - filling_;
    lock.unlock();
    changed_.notify_all();
    return 0;
}

int SpillWriter::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    return error_;
}

void SpillWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) return;
        const char* bytes = bytes_;
        const size_t count = count_;
        const uint64_t offset = offset_;
        lock.unlock();
        const int error = write(bytes, count, offset);
        lock.lock();
        // Once error_ is set, Submit hands nothing more over, so no later write can reset it to 0.
        error_ = error;
        pending_ = false;
        changed_.notify_all();
    }
}

int SpillWriter::write(const char* bytes, size_t count, uint64_t offset) noexcept {
    size_t done = 0;
    bool direct = true;
    while (done < count) {
        const ssize_t written =
            pwrite(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EINVAL && direct) {
            // Direct I/O refused by the file system: through the page
            // cache from now on.
            direct = false;
            // Retries the same range without O_DIRECT; the direct flag keeps a second EINVAL in
            // this call from retrying again.
            const int flags = fcntl(fd_, F_GETFL);
            if (flags >= 0 && (flags & O_DIRECT) != 0 &&
                fcntl(fd_, F_SETFL, flags & ~O_DIRECT) == 0)
                continue;
            return EINVAL;
        }
        // A write of zero bytes counts as EIO, so the loop cannot spin.
        if (written <= 0) return written < 0 ? errno : EIO;
        done += static_cast<size_t>(written);
    }
    return 0;
}
