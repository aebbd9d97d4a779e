// TStrings: an ordered list of text lines, as statements and captions hold them.
//
// Text() joins every line followed by CR LF, the line break that the database
// statements have always been sent with. OnChanging runs before any change, so
// an owner can drop what depends on the old contents (a query closes itself).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TStrings {
public:
    std::function<void()> OnChanging;

    int Count() const noexcept { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int index) const;

    void Clear();
    void Add(std::string_view line);
    std::string Text() const;
    // Replaces the lines by those of text, split at LF or CR LF.
    void SetText(std::string_view text);

private:
    void changing() const;

    std::vector<std::string> lines_;
};
