// SpillWriter: writes a file in whole aligned buffers on a thread of its own,
// one buffer while its caller fills the other, for a file opened for direct
// I/O (O_DIRECT): the bytes go from the buffer to the disk, with no copy into
// the page cache and no page of it to find, fill and later give back, and the
// caller waits for the disk only where it outruns it.
//
// Every offset and length is a multiple of kAlign, and so is each buffer's
// address, as direct I/O needs. A file system that refuses direct I/O once
// a write is made (EINVAL) has the descriptor's O_DIRECT taken away, and that
// write and the later ones go through the page cache instead. A failed write
// is kept: Submit and Wait give its errno until the writer is dropped, and
// nothing after it is written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class SpillWriter {
public:
    static constexpr size_t kAlign = 4096;
    static constexpr size_t kBuffer = size_t{1} << 20;

    // Starts the thread; raises std::bad_alloc or std::system_error where
    // the buffers or the thread cannot be had.
    explicit SpillWriter(int fd);
    // Waits for the write on its way, whatever becomes of it.
    ~SpillWriter();
    SpillWriter(const SpillWriter&) = delete;
    SpillWriter& operator=(const SpillWriter&) = delete;

    // The buffer to fill: kBuffer bytes that the thread does not touch.
    char* Filling() const noexcept { return buffers_[filling_].get(); }
    // Has the filled buffer's first `bytes` written at `offset`, once the
    // write before it is done, and gives the other buffer to fill; the
    // filled one may still be read until the next Submit. Gives the errno
    // of a write that failed (then nothing is written), or 0.
    int Submit(uint64_t offset, size_t bytes);
    // Waits until nothing is on its way; gives the errno of a write that
    // failed, or 0.
    int Wait();

private:
    struct Free {
        void operator()(char* p) const noexcept;
    };
    void run();
    int write(const char* bytes, size_t count, uint64_t offset) noexcept;

    const int fd_;
    std::unique_ptr<char, Free> buffers_[2];
    int filling_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;  // a write handed over and not yet done
    bool stopping_ = false;
    const char* bytes_ = nullptr;
    size_t count_ = 0;
    uint64_t offset_ = 0;
    int error_ = 0;
    std::thread thread_;
};
