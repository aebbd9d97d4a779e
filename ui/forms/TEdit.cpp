// Edit boxes without a length limit: text of any length is kept whole, and
// Text() gives it back as the box holds it, in UTF-8.
#include "ui/forms/TEdit.h"

#include <limits>

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
}

std::string TEdit::Text() const {
    return text().toStdString();
}

void TEdit::SetText(const std::string& text) {
    setText(QString::fromStdString(text));
}
