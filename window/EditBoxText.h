// EditBoxText: an edit box of the window as the text that a record command
// reads and writes.
#pragma once

#include "records/TextBox.h"
#include "ui/forms/TEdit.h"

class EditBoxText : public TextBox {
public:
    explicit EditBoxText(TEdit& edit) : edit_(edit) {}
    std::string Text() const override { return edit_.Text(); }
    void SetText(const std::string& text) override { edit_.SetText(text); }

private:
    TEdit& edit_;
};
