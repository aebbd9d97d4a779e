// TextBox: the text of one edit box, as the record commands read and write it.
//
// Reading gives the box's whole current text; writing replaces it. The window
// adapts its edit boxes to this; tests use PlainTextBox.
#pragma once

#include <string>

class TextBox {
public:
    virtual ~TextBox() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

// A TextBox that only holds its text.
class PlainTextBox : public TextBox {
public:
    PlainTextBox() = default;
    explicit PlainTextBox(std::string text) : text_(std::move(text)) {}
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};
