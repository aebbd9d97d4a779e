// TextBox: the text of one edit box, as the record commands read and write it.
//
// Reading gives the box's whole current text; writing replaces it. The window
// adapts its edit boxes to this (EditBoxText).
#pragma once

#include <string>

class TextBox {
public:
    virtual ~TextBox() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};
