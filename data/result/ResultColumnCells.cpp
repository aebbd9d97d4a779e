// ResultColumn: reading cells back, from the block being filled, from sealed
// blocks in their compact forms, and from the pieces that edits add. Reading
// never does I/O: a cell of a block that is only on the file is a reader's
// fault (it did not hold its rows first), and ends the program at once with
// a message rather than pass for a value.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ColumnBlocks.h"
#include "data/result/ResultColumn.h"

using column_blocks::characters;
using column_blocks::entryAt;
using column_blocks::kBitmapBytes;
using column_blocks::kSpans;
using column_blocks::loadResidue;
using column_blocks::readVarint;

// Never returns: it writes the row to stderr and aborts, so the readers below use a block's memory
// only when it is present.
void ResultColumn::notHeld(size_t row) {
    std::fprintf(stderr,
                 "rowdesk: cell of row %zu read while its block is only on the result's "
                 "temporary file: a reader must hold the rows it reads (ResultSet::Hold)\n",
                 row);
    std::abort();
}

ValueKind ResultColumn::baseKind(size_t row) const noexcept {
    // `row` is a row of the blocks as read, not of the edited column (locate maps one to the
    // other): with 4096-row blocks, row 9000 is cell 808 of block 2, and an index equal to
    // blocks_.size() means the block being filled.
    const size_t index = row / kBlockRows;
    const size_t cell = row % kBlockRows;
    if (index == blocks_.size()) return stagedKinds_[cell];
    const Block& block = blocks_[index];
    const char* data = block.memory.get();
    if (data == nullptr) [[unlikely]]
        notHeld(row);
    if (block.form == Form::Null) return ValueKind::Null;
    // A Mixed block starts with one kind byte a cell.
    if (block.form == Form::Mixed) return static_cast<ValueKind>(data[cell]);
    // Otherwise the NULL bitmap holds a cell's bit as bit cell % 8 of byte cell / 8, so cell 13 is
    // bit 5 of byte 1.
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
    if (data == nullptr) [[unlikely]]
        notHeld(row);
    // Packed and Real cells follow the NULL bitmap where the block has one.
    const char* cells = data + (block.nulls ? kBitmapBytes : 0);
    uint64_t slot = 0;
    switch (block.form) {
        case Form::Packed: {
            // The sum is done unsigned, so it wraps instead of overflowing, and the caller's cast
            // gives the integer back: base 100, step 1, width 0 makes cell 5 read 105.
            const uint64_t residue =
                block.width == 0 ? 0 : loadResidue(cells + cell * block.width, block.width);
            return static_cast<uint64_t>(block.base) + static_cast<uint64_t>(block.step) * cell +
                   residue;
        }
        case Form::Real:
            std::memcpy(&slot, cells + cell * 8, sizeof slot);
            return slot;
        case Form::Mixed:
            // Mixed slots follow the kBlockRows kind bytes; there is no bitmap, the kind bytes
            // carry the NULLs.
            std::memcpy(&slot, data + kBlockRows + cell * 8, sizeof slot);
            return slot;
        // Null and Bytes blocks carry no slot.
        default:
            return 0;
    }
}

std::string_view ResultColumn::baseBytes(size_t row) const noexcept {
    const size_t index = row / kBlockRows;
    const size_t cell = row % kBlockRows;
    // A staged slot is the offset of the cell's varint length in stagedBytes_.
    if (index == blocks_.size()) return entryAt(stagedBytes_.data() + stagedSlots_[cell]);
    const Block& block = blocks_[index];
    const char* data = block.memory.get();
    if (data == nullptr) [[unlikely]]
        notHeld(row);
    if (block.form == Form::Mixed) {
        uint64_t offset;
        std::memcpy(&offset, data + kBlockRows + cell * 8, sizeof offset);
        // A Mixed block's byte area follows its kind bytes and 8-byte slots, kBlockRows * 9 bytes
        // in.
        return entryAt(data + kBlockRows * 9 + offset);
    }
    if (block.form != Form::Bytes) return {};
    // A Bytes block keeps one 4-byte offset for each kSpanCells cells, then the entries: cell 130
    // starts from the offset of span 2 and steps over two entries.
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
    // Unedited, a row is its own row of the blocks; otherwise the last piece starting at or before
    // `row` holds it, so with firsts_ {0, 10, 11} row 10 lands in piece 1 at offset 0.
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
    // The slot is read as an integer whatever the cell's kind.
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
    // An edited cell is kept as a whole Value and returned as such.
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
    // Reached only by a kind outside the cases above.
    return Value::Null();
}

// Edited cells don't count: only the sealed blocks, through maxSealedCharacters_, and the staged
// cells, scanned at each call.
size_t ResultColumn::MaxTextCharacters() const noexcept {
    size_t most = maxSealedCharacters_;
    for (size_t i = 0; i < stagedCount_; ++i) {
        if (stagedKinds_[i] == ValueKind::Text)
            most = std::max(most, characters(entryAt(stagedBytes_.data() + stagedSlots_[i])));
    }
    return most;
}
