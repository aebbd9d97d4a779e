// The cell editor's states and the way its text reaches the field: typed
// text goes into the field only when asked (PutIntoField), and a refusal
// leaves the editor open with the text as typed.
#include "ui/grid/TInplaceEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <limits>

#include "data/fields/TField.h"

// Starts hidden and Closed. textEdited comes only from the user's typing, not from setText, so
// open and PutIntoField change the text without changing the state.
TInplaceEdit::TInplaceEdit(QWidget* parent) : QLineEdit(parent) {
    hide();
    setFrame(false);
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (state_ == State::Closed) return;
        // Typing is emitted only for the first edit after the editor shows the field's text. Its
        // handler may close the editor, which is why the state is checked again before it becomes
        // Typed.
        if (state_ == State::Shown) emit Typing();
        // Starting the row's editing may have closed the editor.
        if (state_ != State::Closed) state_ = State::Typed;
    });
}

int TInplaceEdit::MaxLengthFor(const TField& field) {
    const bool textField =
        field.DataType() == TFieldType::ftString || field.DataType() == TFieldType::ftWideString;
    // An ftString field of Size 20 gives 20. A non-text field, or one with size 0, gets no limit.
    return textField && field.Size() > 0 ? field.Size() : std::numeric_limits<int>::max();
}

void TInplaceEdit::open(TField& field, const QString& text) {
    field_ = &field;
    setMaxLength(MaxLengthFor(field));
    setText(text);
}

void TInplaceEdit::OpenOnField(TField& field) {
    open(field, QString::fromStdString(field.AsString()));
    // All the text is selected, so the first character typed replaces the field's value.
    selectAll();
    state_ = State::Shown;
}

void TInplaceEdit::OpenTyped(TField& field, const QString& typed) {
    open(field, typed);
    // The caret goes after the typed text, with nothing selected.
    end(false);
    state_ = State::Typed;
}

void TInplaceEdit::PutIntoField() {
    // Nothing typed means nothing is written.
    if (state_ != State::Typed) return;
    const std::string typed = text().toStdString();
    // If SetAsString raises, the lines below are skipped and the editor stays Typed with the
    // user's text.
    if (typed != field_->AsString()) field_->SetAsString(typed);
    // The field may write the value its own way (1.50 reads 1.5).
    const int caret = cursorPosition();
    setText(QString::fromStdString(field_->AsString()));
    // The caret goes back where it was before the field's own text replaced the typed text.
    setCursorPosition(caret);
    state_ = State::Shown;
}

void TInplaceEdit::UndoTyping() {
    if (field_ != nullptr) setText(QString::fromStdString(field_->AsString()));
    Close();
}

void TInplaceEdit::Close() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    field_ = nullptr;
    hide();
}

// Checks each code point, since toUcs4 joins surrogate pairs. An empty text is taken; a closed
// editor takes none.
bool TInplaceEdit::TakesText(const QString& text) const {
    if (field_ == nullptr) return false;
    for (char32_t c : text.toUcs4()) {
        if (!field_->IsValidChar(c)) return false;
    }
    return true;
}

bool TInplaceEdit::KeepsKey(const QKeyEvent& key) const {
    if (key.modifiers() & Qt::ControlModifier) return false;
    // With a selection the editor keeps Left and Home, so the selection collapses first. With the
    // caret at 0 and nothing selected, Left goes to the grid, which moves to the prior column.
    const bool atStart = cursorPosition() == 0 && !hasSelectedText();
    const bool atEnd = cursorPosition() == text().size() && !hasSelectedText();
    switch (key.key()) {
        case Qt::Key_Left:
        case Qt::Key_Home:
            return !atStart;
        case Qt::Key_Right:
        case Qt::Key_End:
            return !atEnd;
        default:
            return false;
    }
}

void TInplaceEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool typing = !text.isEmpty() && text.at(0).isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Accepting the refused key keeps it from reaching the grid.
    if (typing && !TakesText(text)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TInplaceEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Active, QPalette::Highlight));
    // The rectangle is pulled in by one pixel so its 1-pixel pen stays inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
