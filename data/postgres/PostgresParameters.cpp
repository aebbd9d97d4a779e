// Values bound to PostgreSQL parameters as text of unspecified type, held
// here in the arrays libpq sends from.
#include "PostgresParameters.h"

#include <charconv>
#include <cmath>

namespace {

// Spells NaN and the infinities as PostgreSQL's float input reads them; any other value gets
// to_chars' shortest text that reads back as the same double, which fits the 32 bytes.
std::string realText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

// Parameters are numbered from 1, as $1 in the statement, so values[i] becomes parameter i + 1.
PostgresParameters::PostgresParameters(const std::vector<Value>& values) {
    for (size_t i = 0; i < values.size(); ++i) Set(static_cast<int>(i) + 1, values[i]);
}

// Index 1 is slot 0; growing past the end leaves any skipped slot as a null text parameter of
// length 0.
void PostgresParameters::Set(int index, const Value& value) {
    const auto at = static_cast<size_t>(index - 1);
    if (texts_.size() <= at) {
        texts_.resize(at + 1);
        null_.resize(at + 1, true);
        lengths_.resize(at + 1, 0);
        formats_.resize(at + 1, 0);
    }
    null_[at] = value.kind == ValueKind::Null;
    // Blobs go in binary format, their bytes as they are; libpq uses the lengths only for these.
    formats_[at] = value.kind == ValueKind::Blob ? 1 : 0;
    switch (value.kind) {
        case ValueKind::Null:
            texts_[at].clear();
            break;
        case ValueKind::Integer:
            texts_[at] = std::to_string(value.integer);
            break;
        case ValueKind::Real:
            texts_[at] = realText(value.real);
            break;
        case ValueKind::Text:
        case ValueKind::Blob:
            texts_[at] = value.bytes;
            break;
    }
    lengths_[at] = static_cast<int>(texts_[at].size());
}

// The pointers are rebuilt on each call, since a later Set may move a text's buffer; a null slot
// gives nullptr, which libpq sends as SQL NULL.
const char* const* PostgresParameters::Values() {
    pointers_.resize(texts_.size());
    for (size_t i = 0; i < texts_.size(); ++i)
        pointers_[i] = null_[i] ? nullptr : texts_[i].c_str();
    return pointers_.data();
}
