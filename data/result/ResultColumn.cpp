// ResultColumn: filling the block being read and sealing full blocks into
// their compact forms. Reading cells back, edits, and the blocks' moves to
// and from the result's temporary file are in ResultColumnCells.cpp,
// ResultColumnEdits.cpp and ResultColumnFile.cpp.
#include "data/result/ResultColumn.h"

#include <algorithm>
#include <bit>

#include "ColumnBlocks.h"

using column_blocks::characters;
using column_blocks::entryAt;
using column_blocks::kBitmapBytes;
using column_blocks::kLineRange;
using column_blocks::kNullBit;
using column_blocks::kSpans;
using column_blocks::readVarint;

ResultColumn::ResultColumn(ResultColumn&&) noexcept = default;
ResultColumn& ResultColumn::operator=(ResultColumn&&) noexcept = default;
ResultColumn::~ResultColumn() = default;

void ResultColumn::Append(const Value& value) {
    switch (value.kind) {
        case ValueKind::Null:
            AppendNull();
            break;
        case ValueKind::Integer:
            AppendInteger(value.integer);
            break;
        case ValueKind::Real:
            AppendReal(value.real);
            break;
        case ValueKind::Text:
        case ValueKind::Blob:
            AppendBytes(value.kind, value.bytes);
            break;
    }
}

void ResultColumn::startBlock() {
    stagedKinds_.resize(kBlockRows);
    stagedSlots_.resize(kBlockRows);
    stagedMask_ = 0;
}

void ResultColumn::encodeIntegers(Block& block, PodBuffer<char>& out) const {
    // A line through the first and last cell when the block has no NULL and
    // its values are small enough to leave room; a flat base otherwise.
    const int64_t* cells = reinterpret_cast<const int64_t*>(stagedSlots_.data());
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (size_t i = 0; i < kBlockRows; ++i) {
        if (stagedKinds_[i] != ValueKind::Integer) continue;
        low = std::min(low, cells[i]);
        high = std::max(high, cells[i]);
    }
    int64_t step = 0;
    if (!block.nulls && low > -kLineRange && high < kLineRange)
        step = (cells[kBlockRows - 1] - cells[0]) / static_cast<int64_t>(kBlockRows - 1);
    // Residues above the smallest one, in unsigned arithmetic so that a flat
    // base over the whole int64 range stays exact.
    uint64_t least = UINT64_MAX, most = 0;
    for (size_t i = 0; i < kBlockRows; ++i) {
        if (stagedKinds_[i] != ValueKind::Integer) continue;
        const uint64_t residue = static_cast<uint64_t>(cells[i]) - static_cast<uint64_t>(step) * i -
                                 static_cast<uint64_t>(INT64_MIN);
        least = std::min(least, residue);
        most = std::max(most, residue);
    }
    const uint64_t range = most - least;
    block.form = Form::Packed;
    block.step = step;
    block.base = static_cast<int64_t>(least + static_cast<uint64_t>(INT64_MIN));
    block.width = range == 0            ? 0
                  : range <= 0xff       ? 1
                  : range <= 0xffff     ? 2
                  : range <= 0xffffffff ? 4
                                        : 8;
    if (block.width == 0) return;
    char* room = out.extend(kBlockRows * block.width);
    for (size_t i = 0; i < kBlockRows; ++i) {
        uint64_t residue = 0;
        if (stagedKinds_[i] == ValueKind::Integer)
            residue = static_cast<uint64_t>(cells[i]) - static_cast<uint64_t>(step) * i -
                      static_cast<uint64_t>(block.base);
        std::memcpy(room + i * block.width, &residue, block.width);
    }
}

void ResultColumn::seal() {
    Block block;
    PodBuffer<char>& out = sealing_;
    out.clear();
    const unsigned others = stagedMask_ & ~kNullBit;
    if (others == 0) {
        block.form = Form::Null;
    } else if (std::popcount(others) > 1) {
        block.form = Form::Mixed;
        out.append(reinterpret_cast<const char*>(stagedKinds_.data()), kBlockRows);
        out.append(reinterpret_cast<const char*>(stagedSlots_.data()), kBlockRows * 8);
        out.append(stagedBytes_.data(), stagedBytes_.size());
    } else {
        block.kind = static_cast<ValueKind>(std::countr_zero(others));
        block.nulls = (stagedMask_ & kNullBit) != 0;
        if (block.nulls) {
            char* bitmap = out.extend(kBitmapBytes);
            std::memset(bitmap, 0, kBitmapBytes);
            for (size_t i = 0; i < kBlockRows; ++i) {
                if (stagedKinds_[i] == ValueKind::Null)
                    bitmap[i / 8] = static_cast<char>(bitmap[i / 8] | (1 << (i % 8)));
            }
        }
        switch (block.kind) {
            case ValueKind::Integer:
                encodeIntegers(block, out);
                break;
            case ValueKind::Real:
                block.form = Form::Real;
                out.append(reinterpret_cast<const char*>(stagedSlots_.data()), kBlockRows * 8);
                break;
            default: {
                // One entry a cell, in order: a NULL takes an empty one.
                // Without NULLs the staged entries are already that.
                block.form = Form::Bytes;
                const size_t spansAt = out.size();
                out.extend(kSpans * sizeof(uint32_t));
                const size_t entriesAt = out.size();
                for (size_t i = 0; i < kBlockRows; ++i) {
                    if (i % kSpanCells == 0) {
                        const auto offset = static_cast<uint32_t>(
                            block.nulls ? out.size() - entriesAt : stagedSlots_[i]);
                        std::memcpy(out.data() + spansAt + i / kSpanCells * sizeof offset, &offset,
                                    sizeof offset);
                    }
                    if (!block.nulls) continue;
                    if (stagedKinds_[i] == ValueKind::Null) {
                        out.push_back(0);
                        continue;
                    }
                    const char* entry = stagedBytes_.data() + stagedSlots_[i];
                    const char* p = entry;
                    const uint64_t length = readVarint(p);
                    out.append(entry, static_cast<size_t>(p - entry + length));
                }
                if (!block.nulls) out.append(stagedBytes_.data(), stagedBytes_.size());
                break;
            }
        }
    }
    // A text has no more characters than bytes: only a block with a text
    // longer than the longest so far can raise the most characters.
    if ((block.form == Form::Mixed || block.kind == ValueKind::Text) &&
        longestStaged_ > maxSealedCharacters_) {
        for (size_t i = 0; i < kBlockRows; ++i) {
            if (stagedKinds_[i] != ValueKind::Text) continue;
            const std::string_view text = entryAt(stagedBytes_.data() + stagedSlots_[i]);
            if (text.size() > maxSealedCharacters_)
                maxSealedCharacters_ = std::max(maxSealedCharacters_, characters(text));
        }
    }
    block.bytes = static_cast<uint32_t>(out.size());
    auto memory = std::make_unique_for_overwrite<char[]>(std::max<size_t>(out.size(), 1));
    if (!out.empty()) std::memcpy(memory.get(), out.data(), out.size());
    memoryBytes_ += block.bytes;
    block.memory = std::move(memory);
    blocks_.push_back(std::move(block));
    stagedCount_ = 0;
    longestStaged_ = 0;
    stagedBytes_.clear();
}
