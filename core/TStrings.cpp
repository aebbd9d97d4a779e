// The line list: OnChanging runs before every change, and Text() joins the
// lines each followed by CR LF.
#include "core/TStrings.h"

#include <stdexcept>

const std::string& TStrings::operator[](int index) const {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("TStrings: line index out of range");
    }
    return lines_[static_cast<size_t>(index)];
}

void TStrings::changing() const {
    if (OnChanging) OnChanging();
}

void TStrings::Clear() {
    // Clearing a list that is already empty is no change, so OnChanging does not run and whatever
    // an owner keeps for the old contents stays.
    if (lines_.empty()) return;
    changing();
    lines_.clear();
}

void TStrings::Add(std::string_view line) {
    changing();
    lines_.emplace_back(line);
}

// Every line gets its own CR LF, the last one too: the lines "a" and "b" give "a\r\nb\r\n", and an
// empty list gives "".
std::string TStrings::Text() const {
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// OnChanging runs even when the new text equals the old. "a\r\nb\n" gives "a" and "b", because a
// final LF adds no empty line; "a\n\nb" keeps an empty middle line, and "" leaves no lines.
void TStrings::SetText(std::string_view text) {
    changing();
    lines_.clear();
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}
