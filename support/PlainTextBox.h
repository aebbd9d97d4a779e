// PlainTextBox: a TextBox that only holds its text, for running the record
// commands where there is no window: tests, benchmarks, fuzzers and the
// second program of the fault tests. Its text is whatever was last given.
#pragma once

#include <string>
#include <utility>

#include "records/TextBox.h"

class PlainTextBox : public TextBox {
public:
    PlainTextBox() = default;
    explicit PlainTextBox(std::string text) : text_(std::move(text)) {}
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};
