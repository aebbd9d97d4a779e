// A declared type's demands on the values written to it, by SQLite's rules
// of type affinity.
#include "SqliteDeclaredType.h"

#include <cctype>
#include <string>

#include "core/TextConversions.h"

namespace {

bool holds(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The number in the first parentheses, or 0 when there is none.
int64_t sizeIn(const std::string& text) {
    size_t at = text.find('(');
    if (at == std::string::npos) return 0;
    ++at;
    while (at < text.size() && text[at] == ' ') ++at;
    int64_t size = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        if (size > INT32_MAX) return 0;  // no limit any value could reach
        size = size * 10 + (text[at] - '0');
    }
    return size;
}

// The first word of the type's name: DATE of "DATE", TIMESTAMP of
// "TIMESTAMP WITH TIME ZONE".
std::string firstWord(const std::string& text) {
    size_t end = 0;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(0, end);
}

bool namesDateOrTruth(const std::string& text) {
    static const char* const names[] = {"DATE",    "TIME", "DATETIME", "TIMESTAMP", "SMALLDATETIME",
                                        "BOOLEAN", "BOOL", "YESNO",    "LOGICAL"};
    const std::string word = firstWord(text);
    for (const char* name : names) {
        if (word == name) return true;
    }
    return false;
}

}  // namespace

SqliteDeclaredType SqliteDeclaredType::Of(std::string_view declared) {
    // SQLite's order of rules: INT first, then text, then blob or none,
    // then REAL, and numeric for whatever is left.
    const std::string text = UpperCase(declared);
    SqliteDeclaredType type;
    if (holds(text, "INT")) {
        type.numbersOnly = true;
    } else if (holds(text, "CHAR") || holds(text, "CLOB") || holds(text, "TEXT")) {
        if (holds(text, "CHAR")) type.maxCharacters = sizeIn(text);
    } else if (holds(text, "BLOB") || text.find_first_not_of(' ') == std::string::npos) {
        // No affinity: any value goes.
    } else {
        type.numbersOnly = !namesDateOrTruth(text);
    }
    return type;
}
