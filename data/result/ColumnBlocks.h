// The encoding of a column's sealed blocks that filling, sealing and reading
// share: the sizes of a block's parts, varint lengths, integer residues, and
// counting characters. Internal to the result's storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "data/result/ResultColumn.h"

namespace column_blocks {

inline constexpr size_t kBitmapBytes = ResultColumn::kBlockRows / 8;
inline constexpr size_t kSpans = ResultColumn::kBlockRows / ResultColumn::kSpanCells;
inline constexpr unsigned kNullBit = 1u << static_cast<unsigned>(ValueKind::Null);

// Values within this magnitude fit a line through the block without overflow.
inline constexpr int64_t kLineRange = int64_t{1} << 60;

inline uint64_t readVarint(const char*& p) noexcept {
    uint64_t value = 0;
    int shift = 0;
    unsigned char byte;
    do {
        byte = static_cast<unsigned char>(*p++);
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    return value;
}

inline std::string_view entryAt(const char* p) noexcept {
    const uint64_t length = readVarint(p);
    return {p, static_cast<size_t>(length)};
}

inline uint64_t loadResidue(const char* p, uint8_t width) noexcept {
    switch (width) {
        case 1:
            return static_cast<unsigned char>(*p);
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        default: {
            uint64_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

inline size_t characters(std::string_view text) noexcept {
    size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace column_blocks
