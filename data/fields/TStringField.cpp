// Text fields: typed text kept up to the declared size in characters, cut
// between characters, never inside one.
#include "data/fields/TStringField.h"

Value TStringField::Parse(const std::string& text) const {
    if (Size() <= 0) return Value::Text(text);
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (characters == static_cast<size_t>(Size())) return Value::Text(text.substr(0, i));
        ++characters;
    }
    return Value::Text(text);
}
