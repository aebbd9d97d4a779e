// TextConversions: numbers to text and back, and text as an SQL literal.
//
// Every function here is independent of the process's C locale: the decimal
// separator comes from the FormatSettings handed in (by default the user's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/FormatSettings.h"

// Converts text to a signed 32-bit integer: leading blanks, one optional sign,
// then decimal digits or a hexadecimal number after "$", "x", "X", "0x" or "0X"
// (at most 32 significant bits, taken as a 32-bit pattern), and nothing after.
// Raises EConvertError "'<text>' is not a valid integer value" otherwise.
int32_t StrToInt(std::string_view text);
// The same rules without raising: nothing when the text does not convert.
std::optional<int32_t> TryStrToInt(std::string_view text);
// The same rules for a 64-bit result (hexadecimal up to 64 bits).
std::optional<int64_t> TryStrToInt64(std::string_view text);

// Encloses text in single quotes and doubles every single quote inside it.
std::string QuotedStr(std::string_view text);

std::string IntToStr(int64_t value);

// General format with at most 15 significant digits: fixed notation from
// 0.0001 up to below 1E15 in magnitude, scientific notation (1.5E-7, 1E20)
// outside; trailing zeros dropped; "NAN", "INF" and "-INF" for the rest.
std::string FloatToStr(double value, const FormatSettings& settings = DefaultFormatSettings());

// Fixed notation with at most 4 decimals, trailing zeros dropped (12.5, 10).
std::string FixedToStr(double value, const FormatSettings& settings = DefaultFormatSettings());

// Reads a floating-point number written with the settings' decimal separator
// (or a '.'), an optional exponent, and blanks around it; nothing otherwise.
std::optional<double> TryStrToFloat(std::string_view text,
                                    const FormatSettings& settings = DefaultFormatSettings());

// Whether a character can be part of a number as a user types it: signs and
// digits, and for a fractional number also E, e and the decimal separator.
bool IsNumberChar(char32_t c, bool fractional,
                  const FormatSettings& settings = DefaultFormatSettings());

// ASCII case conversions and comparison, as names of tables, columns, fields
// and settings are matched: other characters are left as they are.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
