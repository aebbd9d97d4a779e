// StoppedReading: the message of a reading that stopped part-way, taken
// apart: "<reason>; reading stopped after <N> rows, so the result was
// closed". Parsed by hand rather than with std::regex, whose inlined code
// GCC 12 warns about (maybe-uninitialized) in the sanitizer build.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

struct StoppedReading {
    std::string reason;
    long rows = 0;

    // Empty when `message` is not of that form.
    static std::optional<StoppedReading> Of(const std::string& message) {
        static const std::string middle = "; reading stopped after ";
        static const std::string end = " rows, so the result was closed";
        const size_t at = message.rfind(middle);
        if (at == std::string::npos || message.size() < at + middle.size() + end.size() ||
            message.compare(message.size() - end.size(), end.size(), end) != 0)
            return std::nullopt;
        const std::string digits =
            message.substr(at + middle.size(), message.size() - end.size() - at - middle.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return StoppedReading{message.substr(0, at), std::stol(digits)};
    }
};
