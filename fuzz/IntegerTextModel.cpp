// The integer rules written a second time, in 128-bit arithmetic, sharing
// no code with the conversion they check.
#include "IntegerTextModel.h"

#include <algorithm>
#include <string>

namespace {

// Wide enough for any 64-bit pattern and its negation without overflow.
__extension__ typedef __int128 Wide;

// Compares only the first prefix.size() characters, so a text shorter than the prefix is simply
// not a match.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Letters count 10 to 35 in either case; a digit or letter at or above the base, such as 'g' in
// base 16, gives -1. Any other character gets 99, which no base reaches.
int digitValue(char c, int base) {
    int value = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'z' ? c - 'a' + 10
                : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                       : 99;
    return value < base ? value : -1;
}

}  // namespace

std::optional<int64_t> ModelIntegerValue(std::string_view text, int bits) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(first);

    bool minus = false;
    // At most one sign is taken, so "--5" or "+-5" fails at the digit check.
    if (startsWith(rest, "+") || startsWith(rest, "-")) {
        minus = rest[0] == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (startsWith(rest, prefix)) {
            base = 16;
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    // A sign or prefix with no digits after it, such as "-" or "$", reads as nothing.
    if (rest.empty()) return std::nullopt;
    for (char c : rest) {
        if (digitValue(c, base) < 0) return std::nullopt;
    }
    // Leading zeros are dropped so that the length compare below is exact; "000" becomes empty and
    // reads as 0.
    rest.remove_prefix(std::min(rest.find_first_not_of('0'), rest.size()));

    if (base == 10) {
        // Compare the digits with the limit as text: no arithmetic can overflow.
        const std::string limit = bits == 32
                                      ? (minus ? "2147483648" : "2147483647")
                                      : (minus ? "9223372036854775808" : "9223372036854775807");
        // Digit strings of equal length compare as text just as they do as numbers. For 32 bits,
        // "-2147483648" equals its limit and passes, while "2147483648" without a sign is above
        // its limit and fails.
        if (rest.size() > limit.size() || (rest.size() == limit.size() && rest > limit))
            return std::nullopt;
        Wide value = 0;
        for (char c : rest) value = value * 10 + digitValue(c, 10);
        return static_cast<int64_t>(minus ? -value : value);
    }

    // Each hex digit holds 4 bits, so once zeros are stripped, 32 bits allow at most 8 digits.
    if (rest.size() * 4 > static_cast<size_t>(bits)) return std::nullopt;
    const Wide modulus = Wide{1} << bits;
    Wide pattern = 0;
    for (char c : rest) pattern = pattern * 16 + digitValue(c, 16);
    // For 32 bits, "$FFFFFFFF" gives 4294967295, which is at least 2^31, so it wraps to -1. "-$1"
    // gives 2^32 - 1 and then also -1, and "-$0" stays 0 through the modulus.
    if (minus) pattern = (modulus - pattern) % modulus;
    if (pattern >= modulus / 2) pattern -= modulus;
    return static_cast<int64_t>(pattern);
}
