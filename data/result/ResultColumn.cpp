// A column's compact storage: slots of 32 bits widened to 64 once, and a
// byte arena for text and blobs.
#include "data/result/ResultColumn.h"

#include <cstring>

void ResultColumn::noteMixedKind(ValueKind kind) {
    // The first cell of a second kind gives every cell its own kind byte.
    if (kinds_.empty()) kinds_.assign(Size(), uniformKind_);
    kinds_.push_back(kind);
}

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

void ResultColumn::widen() {
    // Integers were kept by their low 32 bits, so they widen by sign;
    // offsets by value.
    const size_t count = narrowSlots_.size();
    wideSlots_.reserve(count + 1);
    for (size_t row = 0; row < count; ++row) {
        const uint32_t narrow = narrowSlots_[row];
        wideSlots_.push_back(
            KindAt(row) == ValueKind::Integer
                ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(narrow)))
                : narrow);
    }
    narrowSlots_ = PodBuffer<uint32_t>();
    wide_ = true;
}

uint64_t ResultColumn::slotAt(size_t row) const noexcept {
    return wide_ ? wideSlots_[row] : narrowSlots_[row];
}

double ResultColumn::RealAt(size_t row) const noexcept {
    // A double is never narrow.
    double value;
    std::memcpy(&value, &wideSlots_[row], sizeof value);
    return value;
}

std::string_view ResultColumn::BytesAt(size_t row) const noexcept {
    const char* p = arena_.data() + slotAt(row);
    uint64_t length = 0;
    int shift = 0;
    unsigned char byte;
    do {
        byte = static_cast<unsigned char>(*p++);
        length |= static_cast<uint64_t>(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    return {p, static_cast<size_t>(length)};
}

Value ResultColumn::At(size_t row) const {
    switch (KindAt(row)) {
        case ValueKind::Null:
            return Value::Null();
        case ValueKind::Integer:
            return Value::Integer(IntegerAt(row));
        case ValueKind::Real:
            return Value::Real(RealAt(row));
        case ValueKind::Text:
            return Value::Text(BytesAt(row));
        case ValueKind::Blob:
            return Value::Blob(BytesAt(row));
    }
    return Value::Null();
}

uint64_t ResultColumn::store(const Value& value) {
    // Appends the value at the end and takes its slot back off, so that the
    // encoding, and any widening the value needs, lives in one place.
    Append(value);
    uint64_t slot = slotAt(Size() - 1);
    if (wide_) {
        wideSlots_.pop_back();
    } else {
        narrowSlots_.pop_back();
    }
    if (!kinds_.empty()) kinds_.pop_back();
    return slot;
}

void ResultColumn::Set(size_t row, const Value& value) {
    uint64_t slot = store(value);
    if (wide_) {
        wideSlots_[row] = slot;
    } else {
        narrowSlots_[row] = static_cast<uint32_t>(slot);
    }
    if (!kinds_.empty()) {
        kinds_[row] = value.kind;
    } else if (value.kind != uniformKind_) {
        kinds_.assign(Size(), uniformKind_);
        kinds_[row] = value.kind;
    }
}

void ResultColumn::Insert(size_t row, const Value& value) {
    bool wasEmpty = Size() == 0;
    uint64_t slot = store(value);
    if (wasEmpty) {
        kinds_.clear();
        uniformKind_ = value.kind;
    } else if (kinds_.empty() && value.kind != uniformKind_) {
        kinds_.assign(Size(), uniformKind_);
    }
    if (wide_) {
        wideSlots_.insert(row, slot);
    } else {
        narrowSlots_.insert(row, static_cast<uint32_t>(slot));
    }
    if (!kinds_.empty()) kinds_.insert(row, value.kind);
}

void ResultColumn::Erase(size_t row) {
    if (wide_) {
        wideSlots_.erase(row);
    } else {
        narrowSlots_.erase(row);
    }
    if (!kinds_.empty()) kinds_.erase(row);
}

void ResultColumn::Shrink() {
    narrowSlots_.shrink_to_fit();
    wideSlots_.shrink_to_fit();
    kinds_.shrink_to_fit();
    arena_.shrink_to_fit();
}

size_t ResultColumn::MemoryBytes() const noexcept {
    return narrowSlots_.allocatedBytes() + wideSlots_.allocatedBytes() + kinds_.allocatedBytes() +
           arena_.allocatedBytes();
}
