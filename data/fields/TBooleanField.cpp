// Yes/no text: the settings' true and false texts, and typed text read back
// from them or the common spellings (true, yes, 1; false, no, 0) in any case.
#include "data/fields/TBooleanField.h"

#include <algorithm>

#include "core/FormatSettings.h"
#include "core/TextConversions.h"

int TBooleanField::DisplayWidth() const {
    const auto& settings = DefaultFormatSettings();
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
    const std::string& word = value.bytes;
    if (SameText(word, "true") || SameText(word, "yes") || word == "1") return settings.TrueText;
    if (SameText(word, "false") || SameText(word, "no") || word == "0") return settings.FalseText;
    return value.bytes;
}

Value TBooleanField::Parse(const std::string& text) const {
    const auto& settings = DefaultFormatSettings();
    if (SameText(text, settings.TrueText) || SameText(text, "true") || SameText(text, "yes") ||
        text == "1") {
        return Value::Integer(1);
    }
    if (SameText(text, settings.FalseText) || SameText(text, "false") || SameText(text, "no") ||
        text == "0") {
        return Value::Integer(0);
    }
    InvalidValue(text, "boolean");
}
