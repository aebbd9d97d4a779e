/*
 * Stores one result column as a vector of 64-bit slots plus a byte arena. Integers and reals sit
 * in the slot itself and null takes a 0 slot; a text or blob slot holds the arena offset of a
 * varint length followed by the bytes. Per-row kinds are kept only once a second kind appears;
 * until then uniformKind_ covers every row. Set and Insert reuse Append's encoding through store,
 * and the arena bytes of replaced or erased cells stay in the arena.
 */
#include "ResultColumn.h"

#include <cstring>

namespace {

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

void ResultColumn::noteKind(ValueKind kind) {
    // One bit for each kind that ever reached this column.
    kindsSeen_ |= 1u << static_cast<unsigned>(kind);
    // It runs before the new slot is pushed, so slots_.size() counts the earlier rows. Example:
    // after three integers, a null fills kinds_ with Integer, Integer, Integer and then pushes
    // Null.
    if (kinds_.empty()) {
        if (slots_.empty()) {
            uniformKind_ = kind;
            return;
        }
        if (kind == uniformKind_) return;
        kinds_.assign(slots_.size(), uniformKind_);
    }
    kinds_.push_back(kind);
}

void ResultColumn::AppendNull() {
    noteKind(ValueKind::Null);
    slots_.push_back(0);
}

void ResultColumn::AppendInteger(int64_t value) {
    noteKind(ValueKind::Integer);
    // The range covers integer cells only.
    if (value < minInteger_) minInteger_ = value;
    if (value > maxInteger_) maxInteger_ = value;
    slots_.push_back(static_cast<uint64_t>(value));
}

void ResultColumn::AppendReal(double value) {
    noteKind(ValueKind::Real);
    slots_.push_back(bitsOf(value));
}

void ResultColumn::AppendBytes(ValueKind kind, std::string_view bytes) {
    noteKind(kind);
    slots_.push_back(arena_.size());
    // Length as a base-128 varint, then the bytes.
    uint64_t length = bytes.size();
    // Example: a length of 300 writes 0xAC then 0x02. A length of 0 still writes one byte.
    do {
        char byte = static_cast<char>(length & 0x7f);
        length >>= 7;
        if (length != 0) byte = static_cast<char>(byte | 0x80);
        arena_.push_back(byte);
    } while (length != 0);
    arena_.insert(arena_.end(), bytes.begin(), bytes.end());
}

void ResultColumn::Append(const Value& value) {
    switch (value.kind) {
        case ValueKind::Null: AppendNull(); break;
        case ValueKind::Integer: AppendInteger(value.integer); break;
        case ValueKind::Real: AppendReal(value.real); break;
        case ValueKind::Text:
        case ValueKind::Blob: AppendBytes(value.kind, value.bytes); break;
    }
}

double ResultColumn::RealAt(size_t row) const noexcept {
    double value;
    // Reads the slot's bits back as a double, the reverse of bitsOf.
    std::memcpy(&value, &slots_[row], sizeof value);
    return value;
}

std::string_view ResultColumn::BytesAt(size_t row) const noexcept {
    const char* p = arena_.data() + slots_[row];
    uint64_t length = 0;
    int shift = 0;
    unsigned char byte;
    // Decodes the varint that AppendBytes wrote, seven bits at a time, low bits first.
    do {
        byte = static_cast<unsigned char>(*p++);
        length |= static_cast<uint64_t>(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    return {p, static_cast<size_t>(length)};
}

Value ResultColumn::At(size_t row) const {
    switch (KindAt(row)) {
        case ValueKind::Null: return Value::Null();
        case ValueKind::Integer: return Value::Integer(IntegerAt(row));
        case ValueKind::Real: return Value::Real(RealAt(row));
        case ValueKind::Text: return Value::Text(BytesAt(row));
        case ValueKind::Blob: return Value::Blob(BytesAt(row));
    }
    // Reached only when KindAt gives none of the listed kinds.
    return Value::Null();
}

uint64_t ResultColumn::store(const Value& value) {
    // Appends the value at the end and takes its slot back off, so that the
    // encoding lives in one place.
    Append(value);
    // noteKind has already updated kindsSeen_ and the integer range for this value, even when the
    // value replaces a cell.
    uint64_t slot = slots_.back();
    slots_.pop_back();
    // When this value was the first of a new kind, kinds_ stays filled with uniformKind_ for every
    // existing row.
    if (!kinds_.empty()) kinds_.pop_back();
    return slot;
}

void ResultColumn::Set(size_t row, const Value& value) {
    uint64_t slot = store(value);
    slots_[row] = slot;
    if (!kinds_.empty()) {
        kinds_[row] = value.kind;
    } else if (value.kind != uniformKind_) {
        // The first differing kind in a uniform column makes the per-row list.
        kinds_.assign(slots_.size(), uniformKind_);
        kinds_[row] = value.kind;
    }
}

void ResultColumn::Insert(size_t row, const Value& value) {
    bool wasEmpty = slots_.empty();
    uint64_t slot = store(value);
    // An empty column takes the new value's kind as its uniform kind.
    if (wasEmpty) {
        kinds_.clear();
        uniformKind_ = value.kind;
    } else if (kinds_.empty() && value.kind != uniformKind_) {
        kinds_.assign(slots_.size(), uniformKind_);
    }
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(row), slot);
    if (!kinds_.empty()) kinds_.insert(kinds_.begin() + static_cast<std::ptrdiff_t>(row), value.kind);
}

void ResultColumn::Erase(size_t row) {
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(row));
    if (!kinds_.empty()) kinds_.erase(kinds_.begin() + static_cast<std::ptrdiff_t>(row));
}

void ResultColumn::Shrink() {
    // Read calls this after the last row, so a finished column holds only the room it uses.
    slots_.shrink_to_fit();
    kinds_.shrink_to_fit();
    arena_.shrink_to_fit();
}

size_t ResultColumn::MemoryBytes() const noexcept {
    // Counts capacity rather than size, so spare room is included.
    return slots_.capacity() * sizeof(uint64_t) + kinds_.capacity() + arena_.capacity();
}
