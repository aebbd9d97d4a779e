// Value: one cell as a provider hands it over or a row buffer holds it.
//
// The kinds are the storage classes every provider can express; a field gives
// a value its meaning (a date, a yes/no, a fixed-point number).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class ValueKind : uint8_t { Null, Integer, Real, Text, Blob };

struct Value {
    ValueKind kind = ValueKind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;  // the UTF-8 text or the raw bytes

    static Value Null() { return {}; }
    static Value Integer(int64_t v) { return {ValueKind::Integer, v, 0, {}}; }
    static Value Real(double v) { return {ValueKind::Real, 0, v, {}}; }
    static Value Text(std::string_view v) { return {ValueKind::Text, 0, 0, std::string(v)}; }
    static Value Blob(std::string_view v) { return {ValueKind::Blob, 0, 0, std::string(v)}; }

    bool IsNull() const noexcept { return kind == ValueKind::Null; }
    bool operator==(const Value& other) const;
};
