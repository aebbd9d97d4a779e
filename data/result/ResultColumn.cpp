// ResultColumn: sealing blocks into their compact forms, reading cells back
// from them, the pieces that edits add, and the blocks' moves to and from
// the result's temporary file.
#include "data/result/ResultColumn.h"

#include <algorithm>
#include <bit>

#include "data/result/SpillFile.h"

namespace {

// Blocks on file kept in memory besides those a reader holds.
constexpr size_t kCacheBlocks = 8;
constexpr size_t kBitmapBytes = ResultColumn::kBlockRows / 8;
constexpr size_t kSpans = ResultColumn::kBlockRows / ResultColumn::kSpanCells;
constexpr unsigned kNullBit = 1u << static_cast<unsigned>(ValueKind::Null);

// Values within this magnitude fit a line through the block without overflow.
constexpr int64_t kLineRange = int64_t{1} << 60;

uint64_t readVarint(const char*& p) noexcept {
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

std::string_view entryAt(const char* p) noexcept {
    const uint64_t length = readVarint(p);
    return {p, static_cast<size_t>(length)};
}

uint64_t loadResidue(const char* p, uint8_t width) noexcept {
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

size_t characters(std::string_view text) noexcept {
    size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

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

// ---- sealing ---------------------------------------------------------------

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

// ---- reading cells ---------------------------------------------------------

ValueKind ResultColumn::baseKind(size_t row) const noexcept {
    const size_t index = row / kBlockRows;
    const size_t cell = row % kBlockRows;
    if (index == blocks_.size()) return stagedKinds_[cell];
    const Block& block = blocks_[index];
    if (block.form == Form::Null) return ValueKind::Null;
    const char* data = block.memory.get();
    if (data == nullptr) return ValueKind::Null;
    if (block.form == Form::Mixed) return static_cast<ValueKind>(data[cell]);
    if (block.nulls && (static_cast<unsigned char>(data[cell / 8]) >> (cell % 8)) & 1)
        return ValueKind::Null;
    return block.kind;
}

uint64_t ResultColumn::baseSlot(size_t row) const noexcept {
    const size_t index = row / kBlockRows;
    const size_t cell = row % kBlockRows;
    if (index == blocks_.size()) return stagedSlots_[cell];
    const Block& block = blocks_[index];
    const char* data = block.memory.get();
    if (data == nullptr) return 0;
    const char* cells = data + (block.nulls ? kBitmapBytes : 0);
    uint64_t slot = 0;
    switch (block.form) {
        case Form::Packed: {
            const uint64_t residue =
                block.width == 0 ? 0 : loadResidue(cells + cell * block.width, block.width);
            return static_cast<uint64_t>(block.base) + static_cast<uint64_t>(block.step) * cell +
                   residue;
        }
        case Form::Real:
            std::memcpy(&slot, cells + cell * 8, sizeof slot);
            return slot;
        case Form::Mixed:
            std::memcpy(&slot, data + kBlockRows + cell * 8, sizeof slot);
            return slot;
        default:
            return 0;
    }
}

std::string_view ResultColumn::baseBytes(size_t row) const noexcept {
    const size_t index = row / kBlockRows;
    const size_t cell = row % kBlockRows;
    if (index == blocks_.size()) return entryAt(stagedBytes_.data() + stagedSlots_[cell]);
    const Block& block = blocks_[index];
    const char* data = block.memory.get();
    if (data == nullptr) return {};
    if (block.form == Form::Mixed) {
        uint64_t offset;
        std::memcpy(&offset, data + kBlockRows + cell * 8, sizeof offset);
        return entryAt(data + kBlockRows * 9 + offset);
    }
    if (block.form != Form::Bytes) return {};
    const char* spans = data + (block.nulls ? kBitmapBytes : 0);
    uint32_t offset;
    std::memcpy(&offset, spans + cell / kSpanCells * sizeof offset, sizeof offset);
    const char* p = spans + kSpans * sizeof offset + offset;
    // At most kSpanCells - 1 entries to step over.
    for (size_t skip = cell % kSpanCells; skip > 0; --skip) {
        const uint64_t length = readVarint(p);
        p += length;
    }
    return entryAt(p);
}

ResultColumn::Place ResultColumn::locate(size_t row) const noexcept {
    if (pieces_.empty()) return {false, row};
    const size_t piece = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) -
                                             firsts_.begin()) -
                         1;
    const Piece& found = pieces_[piece];
    return {found.edited, found.start + (row - firsts_[piece])};
}

ValueKind ResultColumn::KindAt(size_t row) const noexcept {
    const Place place = locate(row);
    return place.edited ? edits_[place.index].kind : baseKind(place.index);
}

int64_t ResultColumn::IntegerAt(size_t row) const noexcept {
    const Place place = locate(row);
    return place.edited ? edits_[place.index].integer : static_cast<int64_t>(baseSlot(place.index));
}

double ResultColumn::RealAt(size_t row) const noexcept {
    const Place place = locate(row);
    if (place.edited) return edits_[place.index].real;
    const uint64_t bits = baseSlot(place.index);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string_view ResultColumn::BytesAt(size_t row) const noexcept {
    const Place place = locate(row);
    return place.edited ? std::string_view(edits_[place.index].bytes) : baseBytes(place.index);
}

Value ResultColumn::At(size_t row) const {
    const Place place = locate(row);
    if (place.edited) return edits_[place.index];
    switch (baseKind(place.index)) {
        case ValueKind::Null:
            return Value::Null();
        case ValueKind::Integer:
            return Value::Integer(static_cast<int64_t>(baseSlot(place.index)));
        case ValueKind::Real: {
            const uint64_t bits = baseSlot(place.index);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return Value::Real(value);
        }
        case ValueKind::Text:
            return Value::Text(baseBytes(place.index));
        case ValueKind::Blob:
            return Value::Blob(baseBytes(place.index));
    }
    return Value::Null();
}

size_t ResultColumn::MaxTextCharacters() const noexcept {
    size_t most = maxSealedCharacters_;
    for (size_t i = 0; i < stagedCount_; ++i) {
        if (stagedKinds_[i] == ValueKind::Text)
            most = std::max(most, characters(entryAt(stagedBytes_.data() + stagedSlots_[i])));
    }
    return most;
}

// ---- edits -----------------------------------------------------------------

void ResultColumn::noteValue(const Value& value) {
    kindsSeen_ |= 1u << static_cast<unsigned>(value.kind);
    if (value.kind == ValueKind::Integer) {
        minInteger_ = std::min(minInteger_, value.integer);
        maxInteger_ = std::max(maxInteger_, value.integer);
    }
}

void ResultColumn::reindex() {
    // Empty pieces go; the rows that follow keep their order.
    std::erase_if(pieces_, [](const Piece& piece) { return piece.length == 0; });
    firsts_.clear();
    size_t row = 0;
    for (const Piece& piece : pieces_) {
        firsts_.push_back(row);
        row += piece.length;
    }
    editedRows_ = row;
    if (pieces_.empty()) pieces_.push_back({0, 0, true});  // still edited, now empty
    if (firsts_.empty()) firsts_.push_back(0);
}

void ResultColumn::splitAt(size_t row) {
    if (pieces_.empty()) {
        pieces_.push_back({0, baseRows_, false});
        reindex();
    }
    const size_t piece = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) -
                                             firsts_.begin()) -
                         1;
    const size_t offset = row - firsts_[piece];
    if (offset == 0) return;
    Piece& before = pieces_[piece];
    const Piece after{before.start + offset, before.length - offset, before.edited};
    before.length = offset;
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(piece) + 1, after);
    reindex();
}

void ResultColumn::extendPieces() {
    // A row read after an edit follows the last row.
    const size_t row = baseRows_ - 1;
    Piece& last = pieces_.back();
    if (!last.edited && last.start + last.length == row) {
        ++last.length;
    } else if (last.length == 0) {
        last = {row, 1, false};
    } else {
        firsts_.push_back(editedRows_);
        pieces_.push_back({row, 1, false});
    }
    ++editedRows_;
}

void ResultColumn::Set(size_t row, const Value& value) {
    noteValue(value);
    const Place place = locate(row);
    if (place.edited) {
        edits_[place.index] = value;
        return;
    }
    splitAt(row);
    if (row + 1 < Size()) splitAt(row + 1);
    const size_t piece = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) -
                                             firsts_.begin()) -
                         1;
    pieces_[piece] = {edits_.size(), 1, true};
    edits_.push_back(value);
}

void ResultColumn::Insert(size_t row, const Value& value) {
    noteValue(value);
    if (pieces_.empty()) {
        pieces_.push_back({0, baseRows_, false});
        reindex();
    }
    size_t piece = pieces_.size();
    if (row < Size()) {
        splitAt(row);
        piece = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) -
                                    firsts_.begin()) -
                1;
    }
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(piece),
                   Piece{edits_.size(), 1, true});
    edits_.push_back(value);
    reindex();
}

void ResultColumn::Erase(size_t row) {
    splitAt(row);
    if (row + 1 < Size()) splitAt(row + 1);
    const size_t piece = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) -
                                             firsts_.begin()) -
                         1;
    pieces_[piece].length = 0;
    reindex();
}

// ---- memory and the file ---------------------------------------------------

void ResultColumn::Shrink() {
    sealing_ = {};
    if (stagedCount_ == 0) {
        stagedKinds_ = {};
        stagedSlots_ = {};
        stagedBytes_ = {};
    }
    stagedBytes_.shrink_to_fit();
    blocks_.shrink_to_fit();
}

size_t ResultColumn::MemoryBytes() const noexcept {
    size_t edited = edits_.size() * sizeof(Value);
    for (const Value& value : edits_) edited += value.bytes.capacity();
    return memoryBytes_ + stagedKinds_.allocatedBytes() + stagedSlots_.allocatedBytes() +
           stagedBytes_.allocatedBytes() + sealing_.allocatedBytes() +
           blocks_.capacity() * sizeof(Block) +
           (pieces_.capacity() + firsts_.capacity()) * sizeof(Piece) + edited;
}

bool ResultColumn::held(size_t block) const noexcept {
    return std::find(holding_.begin(), holding_.end(), block) != holding_.end();
}

void ResultColumn::evictBeyond(size_t capacity) {
    // The oldest blocks not held go first.
    for (size_t i = 0; i < cache_.size() && cache_.size() > capacity;) {
        Block& block = blocks_[cache_[i]];
        if (held(cache_[i])) {
            ++i;
            continue;
        }
        memoryBytes_ -= block.bytes;
        block.memory.reset();
        cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool ResultColumn::Spill(SpillFile& file) {
    while (spilled_ < blocks_.size()) {
        Block& block = blocks_[spilled_];
        const auto offset = file.Write(block.memory.get(), block.bytes);
        if (!offset) return false;
        block.fileOffset = *offset;
        fileBytes_ += block.bytes;
        // Just written, it stays at hand as the newest block of the cache:
        // the rows read last are those a reader looks at next.
        cache_.push_back(spilled_);
        ++spilled_;
        evictBeyond(kCacheBlocks);
    }
    return true;
}

void ResultColumn::Hold(size_t first, size_t count, size_t alsoFirst, size_t alsoCount,
                        SpillFile* file) {
    holding_.clear();
    auto note = [&](size_t from, size_t rows) {
        for (size_t row = from; row < std::min(from + rows, Size()); ++row) {
            const Place place = locate(row);
            if (place.edited) continue;
            const size_t index = place.index / kBlockRows;
            // The block being filled counts too: once sealed and spilled
            // it stays in memory while held.
            if (!held(index)) holding_.push_back(index);
        }
    };
    note(first, count);
    note(alsoFirst, alsoCount);
    for (size_t index : holding_) {
        if (index >= blocks_.size()) continue;
        Block& block = blocks_[index];
        auto cached = std::find(cache_.begin(), cache_.end(), index);
        if (block.memory != nullptr) {
            // Used again: it becomes the newest.
            if (cached != cache_.end()) {
                cache_.erase(cached);
                cache_.push_back(index);
            }
            continue;
        }
        if (file == nullptr) continue;
        auto memory = std::make_unique_for_overwrite<char[]>(std::max<uint32_t>(block.bytes, 1));
        file->Read(block.fileOffset, memory.get(), block.bytes);
        memoryBytes_ += block.bytes;
        block.memory = std::move(memory);
        cache_.push_back(index);
    }
    evictBeyond(std::max(kCacheBlocks, holding_.size()));
}
