// ResultColumn: the cells of one column of a client-side result, stored compactly.
//
// Every cell takes one slot: the integer, the double's bits, or, for text and
// blobs, the offset of a length-prefixed run in the column's byte arena.
// Slots are 32 bits wide while every cell fits (integers within 32 bits,
// offsets below 4 GiB, no doubles) and all become 64 bits wide, once, at the
// first cell that does not. A column whose cells all share one kind (the
// usual case) keeps no per-cell kind at all; the first cell of another kind
// materialises one byte per cell. There is no object per cell, so a million
// rows cost a few buffers.
//
// Replacing a text cell appends to the arena and leaves the old bytes unused:
// edits are few, and the arena is rebuilt whenever the result is read anew.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include "data/provider/Value.h"
#include "data/result/PodBuffer.h"

class ResultColumn {
public:
    size_t Size() const noexcept { return wide_ ? wideSlots_.size() : narrowSlots_.size(); }

    // The appends are the inner loop of reading a result: kept inline.
    void AppendNull() {
        noteKind(ValueKind::Null);
        pushSlot(0, true);
    }
    void AppendInteger(int64_t value) {
        noteKind(ValueKind::Integer);
        if (value < minInteger_) minInteger_ = value;
        if (value > maxInteger_) maxInteger_ = value;
        pushSlot(static_cast<uint64_t>(value), value >= INT32_MIN && value <= INT32_MAX);
    }
    void AppendReal(double value) {
        noteKind(ValueKind::Real);
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        pushSlot(bits, false);
    }
    void AppendBytes(ValueKind kind, std::string_view bytes) {
        noteKind(kind);
        pushSlot(arena_.size(), arena_.size() <= UINT32_MAX);
        // Length as a base-128 varint, then the bytes; one byte of length
        // for the usual short text.
        uint64_t length = bytes.size();
        char prefix[10];
        size_t used = 0;
        do {
            char byte = static_cast<char>(length & 0x7f);
            length >>= 7;
            if (length != 0) byte = static_cast<char>(byte | 0x80);
            prefix[used++] = byte;
        } while (length != 0);
        char* room = arena_.extend(used + bytes.size());
        for (size_t i = 0; i < used; ++i) room[i] = prefix[i];
        if (!bytes.empty()) std::memcpy(room + used, bytes.data(), bytes.size());
    }
    void Append(const Value& value);

    ValueKind KindAt(size_t row) const noexcept {
        return kinds_.empty() ? uniformKind_ : kinds_[row];
    }
    int64_t IntegerAt(size_t row) const noexcept {
        return wide_ ? static_cast<int64_t>(wideSlots_[row])
                     : static_cast<int64_t>(static_cast<int32_t>(narrowSlots_[row]));
    }
    double RealAt(size_t row) const noexcept;
    std::string_view BytesAt(size_t row) const noexcept;
    Value At(size_t row) const;

    void Set(size_t row, const Value& value);
    void Insert(size_t row, const Value& value);
    void Erase(size_t row);

    // Which kinds occur, as a bit per ValueKind, and the range of the integers.
    unsigned KindsSeen() const noexcept { return kindsSeen_; }
    int64_t MinInteger() const noexcept { return minInteger_; }
    int64_t MaxInteger() const noexcept { return maxInteger_; }

    // Gives back the spare room of the vectors once the column is complete.
    void Shrink();
    size_t MemoryBytes() const noexcept;

private:
    // `slot` as a 64-bit slot; `narrow` when it also fits 32 bits (an
    // integer by sign, anything else by value).
    void pushSlot(uint64_t slot, bool narrow) {
        if (!wide_ && narrow) {
            narrowSlots_.push_back(static_cast<uint32_t>(slot));
            return;
        }
        if (!wide_) widen();
        wideSlots_.push_back(slot);
    }
    void widen();
    uint64_t slotAt(size_t row) const noexcept;
    void noteKind(ValueKind kind) {
        kindsSeen_ |= 1u << static_cast<unsigned>(kind);
        if (kinds_.empty() && (kind == uniformKind_ || Size() == 0)) {
            uniformKind_ = kind;
            return;
        }
        noteMixedKind(kind);
    }
    void noteMixedKind(ValueKind kind);
    // The slot of `value`, appending any bytes to the arena and widening the
    // column when the value does not fit 32 bits.
    uint64_t store(const Value& value);

    bool wide_ = false;
    PodBuffer<uint32_t> narrowSlots_;  // while !wide_
    PodBuffer<uint64_t> wideSlots_;    // once wide_
    PodBuffer<ValueKind> kinds_;       // empty while every cell is of uniformKind_
    ValueKind uniformKind_ = ValueKind::Null;
    PodBuffer<char> arena_;
    unsigned kindsSeen_ = 0;
    int64_t minInteger_ = INT64_MAX;
    int64_t maxInteger_ = INT64_MIN;
};
