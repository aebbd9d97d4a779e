// Numbers to text and back, and SQL literals, each independent of the C
// locale: the separators come from the FormatSettings handed in.
#include "core/TextConversions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "core/EConvertError.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Shared by the 32- and 64-bit readers: `bits` bounds both the decimal range
// and the hexadecimal pattern.
std::optional<int64_t> parseInteger(std::string_view text, int bits) {
    // Only spaces count as leading blanks. A trailing blank fails later, at the digit check.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    // The sign comes before the prefix, as in "-$FF". A lone "$", "x" or "X" starts a hexadecimal
    // number just as "0x" does.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, converts to nothing.
    if (i == text.size()) return std::nullopt;

    const uint64_t patternMask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    if (hex) {
        uint64_t pattern = 0;
        for (; i < text.size(); ++i) {
            int digit = hexDigit(text[i]);
            if (digit < 0) return std::nullopt;
            // Before each shift, any nonzero bit in the top four of the `bits`-wide window means
            // the next digit would overflow. For 32 bits, after "FFFFFFFF" the value pattern >> 28
            // is 15, so a ninth digit is refused. Leading zeros never trip this check, because the
            // pattern stays 0.
            if ((pattern >> (bits - 4)) != 0) return std::nullopt;  // a 33rd (65th) bit
            pattern = (pattern << 4) | static_cast<uint64_t>(digit);
        }
        // A negative hexadecimal number is negated in two's complement within the mask: for 32
        // bits, "-$1" becomes the pattern 0xFFFFFFFF.
        if (negative) pattern = (~pattern + 1) & patternMask;
        // Reinterpret the pattern as a two's-complement value of `bits` bits.
        const uint64_t signBit = uint64_t{1} << (bits - 1);
        // A pattern with the sign bit set reads as -(~pattern & mask) - 1. For 32 bits, 0xFFFFFFFF
        // gives -0 - 1 = -1, and 0x80000000 gives -0x7FFFFFFF - 1 = -2147483648.
        if (pattern & signBit) return -static_cast<int64_t>(((~pattern) & patternMask)) - 1;
        return static_cast<int64_t>(pattern);
    }

    // A negative number may reach one more than a positive one: for 32 bits the limit is
    // 2147483647 positive and 2147483648 negative.
    const uint64_t limit = (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Checked before the step: for 64 bits, magnitude * 10 could wrap.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

// Replaces the '.' that std::to_chars writes by the user's separator.
std::string withSeparator(std::string text, const FormatSettings& settings) {
    size_t dot = text.find('.');
    if (dot != std::string::npos && settings.DecimalSeparator != ".") {
        text.replace(dot, 1, settings.DecimalSeparator);
    }
    return text;
}

void dropTrailingZeros(std::string& digits) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view text) {
    auto value = parseInteger(text, 32);
    if (!value) return std::nullopt;
    // parseInteger has already kept the value within the 32-bit range, so the cast keeps it
    // unchanged.
    return static_cast<int32_t>(*value);
}

std::optional<int64_t> TryStrToInt64(std::string_view text) {
    return parseInteger(text, 64);
}

int32_t StrToInt(std::string_view text) {
    auto value = TryStrToInt(text);
    if (!value) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return *value;
}

std::string QuotedStr(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string IntToStr(int64_t value) {
    // The longest result, "-9223372036854775808", is 20 characters and fits.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FloatToStr(double value, const FormatSettings& settings) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // This catches -0.0 as well, so it is written "0".
    if (value == 0) return "0";

    // Round to 15 significant digits once, then lay the digits out.
    char buffer[40];
    // Fourteen decimals in scientific form give 15 significant digits: 0.1 becomes
    // "1.00000000000000e-01".
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    size_t e = text.find('e');
    std::string digits;
    digits += text[0];
    // The text is a digit, a '.', the decimals, then 'e'; skipping the '.' at index 1 leaves only
    // the digits.
    digits.append(text.substr(2, e - 2));
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    // For 0.1 the digits become "1" and the exponent -1. The leading digit of a nonzero value is
    // never 0, so digits never becomes empty.
    dropTrailingZeros(digits);

    std::string out = negative ? "-" : "";
    // With exponent -1, this writes "0", the separator, no zeros, then "1", giving "0.1". The
    // value 1.5e-7 falls outside this range and becomes "1.5E-7".
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            out += '0';
            out += settings.DecimalSeparator;
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            // 12.5 has digits "125" and exponent 1, so 2 integer digits give "12.5". 100 has
            // digits "1" and exponent 2, so two zeros are padded to give "100".
            size_t integerDigits = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= integerDigits) {
                out += digits;
                out.append(integerDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, integerDigits);
                out += settings.DecimalSeparator;
                out += digits.substr(integerDigits);
            }
        }
        return out;
    }
    // 1e20 becomes "1E20". std::to_string writes a negative exponent with its '-' sign.
    out += digits[0];
    if (digits.size() > 1) {
        out += settings.DecimalSeparator;
        out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
}

std::string FixedToStr(double value, const FormatSettings& settings) {
    if (!std::isfinite(value)) return FloatToStr(value, settings);
    char buffer[400];
    // 400 bytes hold the largest finite double in fixed notation, about 309 digits, plus the sign,
    // the '.' and the 4 decimals.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    // 10 becomes "10.0000", then "10.", then "10". -0.00001 becomes "-0.0000", then "-0.", then
    // "-0", which the next lines turn into "0".
    dropTrailingZeros(text);
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return withSeparator(std::move(text), settings);
}

std::optional<double> TryStrToFloat(std::string_view text, const FormatSettings& settings) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::string normal(text);
    // Only the first separator is replaced, and a '.' is still accepted: with "," as the
    // separator, both "1,5" and "1.5" read as 1.5.
    if (settings.DecimalSeparator != ".") {
        size_t at = normal.find(settings.DecimalSeparator);
        if (at != std::string::npos) normal.replace(at, settings.DecimalSeparator.size(), ".");
    }
    for (char c : normal) {
        bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
        if (!allowed) return std::nullopt;  // also keeps out "inf" and "nan"
    }
    std::string_view view(normal);
    // std::from_chars does not take a leading '+', so it is stripped first.
    if (view.front() == '+') view.remove_prefix(1);
    double value = 0;
    auto result =
        std::from_chars(view.data(), view.data() + view.size(), value, std::chars_format::general);
    // Out-of-range values and text left unread after the number both give nothing, so "1e" or
    // "1.2.3" fail.
    if (result.ec != std::errc() || result.ptr != view.data() + view.size()) return std::nullopt;
    return value;
}

bool IsNumberChar(char32_t c, bool fractional, const FormatSettings& settings) {
    if (c == '+' || c == '-' || (c >= '0' && c <= '9')) return true;
    if (!fractional) return false;
    if (c == 'E' || c == 'e') return true;
    // The separator is one character, possibly of several UTF-8 bytes.
    const std::string& separator = settings.DecimalSeparator;
    if (separator.empty()) return false;
    auto lead = static_cast<unsigned char>(separator[0]);
    // The lead byte tells how many continuation bytes follow, and its payload mask 0x3F >> extra
    // is 0x1F, 0x0F or 0x07. For the bytes 0xC2 0xA0, the code is (0x02 << 6) | 0x20 = 0xA0.
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int i = 1; i <= extra && i < static_cast<int>(separator.size()); ++i) {
        code =
            (code << 6) | (static_cast<unsigned char>(separator[static_cast<size_t>(i)]) & 0x3Fu);
    }
    return c == code;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Texts of different lengths differ at once. Only A to Z are folded, byte by byte.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
