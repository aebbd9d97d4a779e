/*
 * Shows and reads a yes/no column using the true and false words from the default format settings.
 * Format maps nonzero numbers to the true word and zero to the false word. It matches stored words
 * against common spellings without regard to case, and passes unknown text through unchanged.
 * Parse accepts the settings' words or the common spellings in any case and yields integer 1 or 0;
 * anything else goes to InvalidValue.
 */
#include "TBooleanField.h"

#include <algorithm>
#include <cctype>

#include "FormatSettings.h"

int TBooleanField::DisplayWidth() const {
    const auto& settings = DefaultFormatSettings();
    // The width is the longer of the two words, so words of 4 and 5 characters give 5.
    return static_cast<int>(std::max(settings.TrueText.size(), settings.FalseText.size()));
}

std::string TBooleanField::Format(const Value& value) const {
    const auto& settings = DefaultFormatSettings();
    switch (value.kind) {
        case ValueKind::Integer:
            return value.integer != 0 ? settings.TrueText : settings.FalseText;
        case ValueKind::Real:
            return value.real != 0 ? settings.TrueText : settings.FalseText;
        default:
            break;
    }
    // Yes/no stored as words: the common spellings, anything else as it stands.
    std::string word = value.bytes;
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "true" || word == "yes" || word == "1") return settings.TrueText;
    if (word == "false" || word == "no" || word == "0") return settings.FalseText;
    return value.bytes;
}

Value TBooleanField::Parse(const std::string& text) const {
    const auto& settings = DefaultFormatSettings();
    std::string word = text;
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lowers the settings word as well, so the match ignores case on both sides.
    auto is = [&](const std::string& candidate) {
        std::string lowered = candidate;
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word == lowered;
    };
    if (is(settings.TrueText) || word == "true" || word == "yes" || word == "1")
        return Value::Integer(1);
    if (is(settings.FalseText) || word == "false" || word == "no" || word == "0")
        return Value::Integer(0);
    InvalidValue(text, "boolean");
}
