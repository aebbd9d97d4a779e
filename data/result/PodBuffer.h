// PodBuffer: a growable array of plain values for large column storage.
//
// It differs from std::vector where a million-row result feels it: a large
// buffer lives in an address range reserved for it, so it grows in place
// without ever copying what it holds, and in huge pages where the kernel has
// them. Elements must be trivially copyable; new room is not initialised.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class PodBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodBuffer() = default;
    ~PodBuffer() { release(); }
    PodBuffer(const PodBuffer& other) { *this = other; }
    PodBuffer& operator=(const PodBuffer& other) {
        if (this != &other) {
            resize(0);
            reserve(other.size_);
            if (other.size_ != 0) std::memcpy(data_, other.data_, other.size_ * sizeof(T));
            size_ = other.size_;
        }
        return *this;
    }
    PodBuffer(PodBuffer&& other) noexcept
        : data_(other.data_),
          size_(other.size_),
          capacity_(other.capacity_),
          reserved_(other.reserved_),
          mapped_(other.mapped_) {
        other.data_ = nullptr;
        other.size_ = other.capacity_ = other.reserved_ = 0;
        other.mapped_ = false;
    }
    PodBuffer& operator=(PodBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = other.data_;
            size_ = other.size_;
            capacity_ = other.capacity_;
            reserved_ = other.reserved_;
            mapped_ = other.mapped_;
            other.data_ = nullptr;
            other.size_ = other.capacity_ = other.reserved_ = 0;
            other.mapped_ = false;
        }
        return *this;
    }

    size_t size() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T& operator[](size_t i) noexcept { return data_[i]; }
    const T& operator[](size_t i) const noexcept { return data_[i]; }
    T& back() noexcept { return data_[size_ - 1]; }

    void push_back(T value) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = value;
    }
    // Appends `count` elements from `values`.
    void append(const T* values, size_t count) {
        if (size_ + count > capacity_) grow(size_ + count);
        if (count != 0) std::memcpy(data_ + size_, values, count * sizeof(T));
        size_ += count;
    }
    // Adds `count` elements left for the caller to fill; gives the first.
    T* extend(size_t count) {
        if (size_ + count > capacity_) grow(size_ + count);
        T* room = data_ + size_;
        size_ += count;
        return room;
    }
    void pop_back() noexcept { --size_; }
    void insert(size_t at, T value) {
        if (size_ == capacity_) grow(size_ + 1);
        std::memmove(data_ + at + 1, data_ + at, (size_ - at) * sizeof(T));
        data_[at] = value;
        ++size_;
    }
    void erase(size_t at) noexcept {
        std::memmove(data_ + at, data_ + at + 1, (size_ - at - 1) * sizeof(T));
        --size_;
    }
    // Sets every element to `value`, `count` of them.
    void assign(size_t count, T value) {
        resize(0);
        reserve(count);
        for (size_t i = 0; i < count; ++i) data_[i] = value;
        size_ = count;
    }
    void resize(size_t count) {
        if (count > capacity_) grow(count);
        size_ = count;
    }
    void clear() noexcept { size_ = 0; }
    void reserve(size_t count) {
        if (count > capacity_) reallocate(count);
    }
    void shrink_to_fit() {
        if (size_ == 0) {
            release();
            capacity_ = 0;
        } else if (size_ < capacity_ && !mapped_) {
            reallocate(size_);
        } else if (mapped_) {
            // Keeps the reservation: only the memory past the end goes back.
            size_t keep = hugeRounded(size_ * sizeof(T));
            if (keep < reserved_)
                madvise(reinterpret_cast<char*>(data_) + keep, reserved_ - keep, MADV_DONTNEED);
        }
    }

    // Bytes of memory the buffer holds: its heap block, or the touched part
    // of its mapping in whole huge pages.
    size_t allocatedBytes() const noexcept {
        if (!mapped_) return capacity_ * sizeof(T);
        return std::min(hugeRounded(size_ * sizeof(T)), reserved_);
    }

private:
    // From this size up a buffer is a mapping of its own, reserved with room
    // to grow in place: growing touches new pages and never moves or copies
    // the old ones, and the kernel can back it with huge pages, so filling
    // it costs a few dozen page faults rather than thousands. Reserving
    // address space commits no memory (MAP_NORESERVE).
    static constexpr size_t kMappedFrom = size_t{1} << 20;
    static constexpr size_t kHugePage = size_t{2} << 20;
    static constexpr size_t kReserve = size_t{1} << 30;

    static size_t hugeRounded(size_t bytes) noexcept {
        return (bytes + kHugePage - 1) & ~(kHugePage - 1);
    }

    void release() noexcept {
        if (data_ == nullptr) return;
        if (mapped_) {
            munmap(data_, reserved_);
        } else {
            std::free(data_);
        }
        data_ = nullptr;
        mapped_ = false;
        reserved_ = 0;
    }

    void grow(size_t needed) {
        size_t next = capacity_ < 16 ? 16 : capacity_ * 2;
        reallocate(next < needed ? needed : next);
    }

    // A buffer once mapped stays mapped (also when it shrinks) until released.
    void reallocate(size_t count) {
        const size_t bytes = count * sizeof(T);
        if (!mapped_ && bytes < kMappedFrom) {
            void* moved = std::realloc(data_, bytes);
            if (moved == nullptr) throw std::bad_alloc();
            data_ = static_cast<T*>(moved);
            capacity_ = count;
            return;
        }
        if (mapped_) {
            if (bytes <= reserved_) {
                // Shrinking gives back whole pages past the new end.
                size_t keep = hugeRounded(bytes);
                if (keep < reserved_ && count < capacity_) {
                    madvise(reinterpret_cast<char*>(data_) + keep, reserved_ - keep, MADV_DONTNEED);
                }
                capacity_ = count;
                return;
            }
            // Past the reservation: move to a larger one.
            void* block = mremap(data_, reserved_, hugeRounded(bytes * 2), MREMAP_MAYMOVE);
            if (block == MAP_FAILED) throw std::bad_alloc();
            data_ = static_cast<T*>(block);
            reserved_ = hugeRounded(bytes * 2);
            capacity_ = reserved_ / sizeof(T);
            madvise(block, reserved_, MADV_HUGEPAGE);
            return;
        }
        size_t reserve = std::max(kReserve, hugeRounded(bytes * 2));
        // Over-reserve by a huge page so the buffer can start on a huge-page
        // boundary. Where address space is limited (ulimit -v), a reservation
        // of twice the need will do: later growth then moves the pages.
        void* area = mmap(nullptr, reserve + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area == MAP_FAILED && reserve > hugeRounded(bytes * 2)) {
            reserve = hugeRounded(bytes * 2);
            area = mmap(nullptr, reserve + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        }
        if (area == MAP_FAILED) throw std::bad_alloc();
        auto start = reinterpret_cast<uintptr_t>(area);
        auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
        if (aligned > start) munmap(area, aligned - start);
        size_t tail = kHugePage - (aligned - start);
        if (tail > 0) munmap(reinterpret_cast<void*>(aligned + reserve), tail);
        void* block = reinterpret_cast<void*>(aligned);
        madvise(block, reserve, MADV_HUGEPAGE);
        if (data_ != nullptr) std::memcpy(block, data_, size_ * sizeof(T));
        std::free(data_);
        data_ = static_cast<T*>(block);
        reserved_ = reserve;
        capacity_ = reserve / sizeof(T);
        mapped_ = true;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t reserved_ = 0;  // bytes of the mapping, when mapped
    bool mapped_ = false;
};
