// Fuzzes the text of floating-point values, as their fields show them: read
// back, the text gives the value rounded to 15 significant digits; it is in
// fixed notation from 0.0001 up to below 1E15 and in scientific notation
// outside, with no more than 15 significant digits, no trailing zeros and the
// decimal separator of the settings.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "FuzzCheck.h"
#include "core/FormatSettings.h"
#include "core/TextConversions.h"

namespace {

std::string digitsOf(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c == 'E') break;
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(double) + 1) return 0;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    static const char* const separators[] = {".", ",", "\u066B"};
    FormatSettings settings;
    settings.DecimalSeparator = separators[data[sizeof value] % 3];
    const std::string text = FloatToStr(value, settings);
    const std::string shown = "text " + text + " for " + std::to_string(value);

    if (!std::isfinite(value) || value == 0) {
        Check(text == (std::isnan(value) ? "NAN"
                       : value == 0      ? "0"
                       : value < 0       ? "-INF"
                                         : "INF"),
              shown);
        return 0;
    }

    // The value to 15 significant digits, as the C library rounds it.
    char rounded[64];
    std::snprintf(rounded, sizeof rounded, "%.14e", value);
    const double expected = std::strtod(rounded, nullptr);

    std::string plain = text;
    const size_t at = plain.find(settings.DecimalSeparator);
    if (at != std::string::npos) plain.replace(at, settings.DecimalSeparator.size(), ".");
    if (settings.DecimalSeparator != ".") {
        Check(plain.find(settings.DecimalSeparator) == std::string::npos,
              "two separators: " + shown);
    }
    Check(std::strtod(plain.c_str(), nullptr) == expected, "reads back wrongly: " + shown);

    static const std::regex fixed(R"(-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)");
    static const std::regex scientific(R"(-?[1-9](\.[0-9]*[1-9])?E-?[1-9][0-9]*)");
    const double magnitude = std::fabs(expected);
    const bool wantsFixed = magnitude >= 1e-4 && magnitude < 1e15;
    Check(std::regex_match(plain, wantsFixed ? fixed : scientific), "wrong notation: " + shown);
    Check(digitsOf(plain).size() <= 15, "more than 15 digits: " + shown);
    return 0;
}
