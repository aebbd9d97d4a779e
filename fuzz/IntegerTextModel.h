// IntegerTextModel: the rules by which a text reads as an integer, written a
// second time, independently of the program's own conversion, so that a
// fuzzer can hold the one against the other.
//
// The rules: blanks (spaces only) may lead; then one optional sign; then
// decimal digits, leading zeros allowed, for a value in the signed range of
// `bits` bits, or a hexadecimal number after "$", "x", "X", "0x" or "0X" of at
// most `bits` significant bits, taken as a two's-complement pattern (a '-'
// negates it). Nothing may follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The value of `text` by these rules for 32 or 64 bits, or nothing.
std::optional<int64_t> ModelIntegerValue(std::string_view text, int bits);
