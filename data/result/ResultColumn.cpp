// ResultColumn: filling the block being read, sealing full blocks into
// their compact forms, and taking over a batch of blocks read apart. Reading cells back, edits, and
// the blocks' moves to and from the result's temporary file are in ResultColumnCells.cpp,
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

void ResultColumn::Adopt(ResultColumn&& batch) {
    const bool whole = stagedCount_ == 0 && pieces_.empty() && batch.pieces_.empty() &&
                       batch.fileBytes_ == 0 && batch.spilled_ == 0;
    takeSparesOf(batch);
    if (!whole) {
        for (size_t row = 0; row < batch.Size(); ++row) Append(batch.At(row));
        batch = ResultColumn();
        return;
    }
    // Each push may grow the vector by its own factor: a reserve of the exact
    // size here would move every block already held on every batch, which
    // over a long reading grows with the square of its blocks.
    for (Block& block : batch.blocks_) blocks_.push_back(std::move(block));
    memoryBytes_ += batch.memoryBytes_;
    unspilledBytes_ += batch.unspilledBytes_;
    baseRows_ += batch.baseRows_;
    maxSealedCharacters_ = std::max(maxSealedCharacters_, batch.maxSealedCharacters_);
    kindsSeen_ |= batch.kindsSeen_;
    minInteger_ = std::min(minInteger_, batch.minInteger_);
    maxInteger_ = std::max(maxInteger_, batch.maxInteger_);
    // The batch's block being filled goes on being filled here; this
    // column's room for one, unused, waits for the next batch.
    if (spareKinds_.capacity() == 0) {
        spareKinds_ = std::move(stagedKinds_);
        spareSlots_ = std::move(stagedSlots_);
        spareText_ = std::move(stagedBytes_);
    }
    stagedKinds_ = std::move(batch.stagedKinds_);
    stagedSlots_ = std::move(batch.stagedSlots_);
    stagedBytes_ = std::move(batch.stagedBytes_);
    stagedCount_ = batch.stagedCount_;
    longestStaged_ = batch.longestStaged_;
    stagedMask_ = batch.stagedMask_;
    batch = ResultColumn();
}

void ResultColumn::TakeSpareMemory(ResultColumn& from, size_t blocks) {
    stagedKinds_ = std::move(from.spareKinds_);
    stagedSlots_ = std::move(from.spareSlots_);
    stagedBytes_ = std::move(from.spareText_);
    stagedBytes_.clear();
    for (; blocks > 0 && !from.spares_.empty(); --blocks) {
        Spare& spare = from.spares_.back();
        from.spareBytes_ -= spare.room;
        spareBytes_ += spare.room;
        spares_.push_back(std::move(spare));
        from.spares_.pop_back();
        recycles_ = true;
    }
}

void ResultColumn::takeSparesOf(ResultColumn& other) {
    for (Spare& spare : other.spares_) {
        if (spares_.size() == kSpareBlocks) break;
        spareBytes_ += spare.room;
        spares_.push_back(std::move(spare));
    }
    other.spares_.clear();
    other.spareBytes_ = 0;
}

std::unique_ptr<char[]> ResultColumn::blockMemory(size_t bytes, uint32_t& room) {
    for (size_t i = spares_.size(); i-- > 0;) {
        if (spares_[i].room < bytes) continue;
        std::unique_ptr<char[]> memory = std::move(spares_[i].memory);
        room = spares_[i].room;
        spareBytes_ -= room;
        spares_[i] = std::move(spares_.back());
        spares_.pop_back();
        return memory;
    }
    // Where memory is recycled, a little headroom lets it serve the next
    // blocks too, whose sizes differ by a few bytes; elsewhere a block
    // takes no more than its bytes.
    constexpr size_t kPage = 4096;
    const size_t wanted = std::max<size_t>(bytes, 1);
    const size_t size = recycles_ ? (wanted + wanted / 16 + kPage - 1) / kPage * kPage : wanted;
    room = static_cast<uint32_t>(size);
    return std::make_unique_for_overwrite<char[]>(size);
}

void ResultColumn::startBlock() {
    stagedKinds_.resize(kBlockRows);
    stagedSlots_.resize(kBlockRows);
    stagedMask_ = 0;
}

void ResultColumn::planIntegers(Block& block) const {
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
}

template <typename Residue>
void ResultColumn::packIntegers(const Block& block, char* room) const {
    for (size_t i = 0; i < kBlockRows; ++i) {
        uint64_t residue = 0;
        if (stagedKinds_[i] == ValueKind::Integer)
            residue = stagedSlots_[i] - static_cast<uint64_t>(block.step) * i -
                      static_cast<uint64_t>(block.base);
        const auto narrow = static_cast<Residue>(residue);
        std::memcpy(room + i * sizeof narrow, &narrow, sizeof narrow);
    }
}

void ResultColumn::seal() {
    // The form, and so the block's exact size, is settled first: the cells
    // are then encoded where the block keeps them, in one piece of memory.
    Block block;
    const unsigned others = stagedMask_ & ~kNullBit;
    size_t nullCells = 0;
    size_t size = 0;
    if (others == 0) {
        block.form = Form::Null;
    } else if (std::popcount(others) > 1) {
        block.form = Form::Mixed;
        size = kBlockRows * 9 + stagedBytes_.size();
    } else {
        block.kind = static_cast<ValueKind>(std::countr_zero(others));
        block.nulls = (stagedMask_ & kNullBit) != 0;
        const size_t lead = block.nulls ? kBitmapBytes : 0;
        switch (block.kind) {
            case ValueKind::Integer:
                planIntegers(block);
                size = lead + kBlockRows * block.width;
                break;
            case ValueKind::Real:
                block.form = Form::Real;
                size = lead + kBlockRows * 8;
                break;
            default:
                // A NULL takes an empty entry, of one byte.
                block.form = Form::Bytes;
                if (block.nulls)
                    nullCells = static_cast<size_t>(std::count(
                        stagedKinds_.data(), stagedKinds_.data() + kBlockRows, ValueKind::Null));
                size = lead + kSpans * sizeof(uint32_t) + stagedBytes_.size() + nullCells;
                break;
        }
    }
    auto memory = blockMemory(size, block.room);
    char* out = memory.get();
    if (block.form == Form::Mixed) {
        std::memcpy(out, stagedKinds_.data(), kBlockRows);
        std::memcpy(out + kBlockRows, stagedSlots_.data(), kBlockRows * 8);
        if (!stagedBytes_.empty())
            std::memcpy(out + kBlockRows * 9, stagedBytes_.data(), stagedBytes_.size());
    } else if (block.form != Form::Null) {
        if (block.nulls) {
            std::memset(out, 0, kBitmapBytes);
            for (size_t i = 0; i < kBlockRows; ++i) {
                if (stagedKinds_[i] == ValueKind::Null)
                    out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
            }
            out += kBitmapBytes;
        }
        switch (block.form) {
            case Form::Packed:
                switch (block.width) {
                    case 1:
                        packIntegers<uint8_t>(block, out);
                        break;
                    case 2:
                        packIntegers<uint16_t>(block, out);
                        break;
                    case 4:
                        packIntegers<uint32_t>(block, out);
                        break;
                    case 8:
                        packIntegers<uint64_t>(block, out);
                        break;
                    default:
                        break;
                }
                break;
            case Form::Real:
                std::memcpy(out, stagedSlots_.data(), kBlockRows * 8);
                break;
            default: {
                // One entry a cell, in order, after an offset for every span.
                // Without NULLs the staged entries are already that.
                char* spans = out;
                char* entries = out + kSpans * sizeof(uint32_t);
                size_t used = 0;
                for (size_t i = 0; i < kBlockRows; ++i) {
                    if (i % kSpanCells == 0) {
                        const auto offset =
                            static_cast<uint32_t>(block.nulls ? used : stagedSlots_[i]);
                        std::memcpy(spans + i / kSpanCells * sizeof offset, &offset, sizeof offset);
                    }
                    if (!block.nulls) continue;
                    if (stagedKinds_[i] == ValueKind::Null) {
                        entries[used++] = 0;
                        continue;
                    }
                    const char* entry = stagedBytes_.data() + stagedSlots_[i];
                    const char* p = entry;
                    const uint64_t length = readVarint(p);
                    const auto bytes = static_cast<size_t>(p - entry + length);
                    std::memcpy(entries + used, entry, bytes);
                    used += bytes;
                }
                if (!block.nulls && !stagedBytes_.empty())
                    std::memcpy(entries, stagedBytes_.data(), stagedBytes_.size());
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
    block.bytes = static_cast<uint32_t>(size);
    memoryBytes_ += block.room;
    unspilledBytes_ += block.bytes;
    block.memory = std::move(memory);
    blocks_.push_back(std::move(block));
    stagedCount_ = 0;
    longestStaged_ = 0;
    stagedBytes_.clear();
}
