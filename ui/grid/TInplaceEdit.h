// TInplaceEdit: a data grid's cell editor, one line of text over the current
// cell, bound to that cell's field while it is open.
//
// Its states:
// - Closed: hidden; the cell shows its field's value.
// - Shown: open with the field's text, nothing typed since (F2, Enter or a
//   click on the current cell opened it, or its text just went into the
//   field).
// - Typed: open with text the user typed.
// Typed text reaches the field only through PutIntoField, by the field's own
// rules; text the field refuses raises there, and the editor stays Typed
// with that text, so nothing typed is ever lost without the user's Esc.
//
// Keys: the grid's key map takes its keys from the open editor, but for Left,
// Right, Home and End while the editor's caret can still move that way
// (KeepsKey); every other key edits the text. A character that the field
// refuses is dropped with a beep. Text fields limit the text to the field's
// size (MaxLengthFor).
//
// While it has the focus the editor draws a frame of the style's highlight
// colour inside its edge, as a focused line edit shows one, so that the
// cell being typed into stands out in light and dark palettes alike.
#pragma once

#include <QLineEdit>

class QKeyEvent;
class TField;

class TInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class State { Closed, Shown, Typed };

    explicit TInplaceEdit(QWidget* parent);

    State EditorState() const noexcept { return state_; }
    bool IsOpen() const noexcept { return state_ != State::Closed; }
    // The field of the open editor, or null.
    TField* Field() const noexcept { return field_; }

    // Opens on `field` with the field's own text, all of it selected (Shown).
    void OpenOnField(TField& field);
    // Opens on `field` with `typed`, the first text the user typed into the
    // cell, the caret after it (Typed).
    void OpenTyped(TField& field, const QString& typed);
    // Puts typed text into the field, unless it is the field's text already;
    // the editor then shows the field's text (Shown). Raises what the field
    // raises for text it refuses, leaving the editor Typed as it was.
    void PutIntoField();
    // Esc on typed text: the field's text comes back and the editor closes.
    void UndoTyping();
    // Hides the editor; what was typed and not put into the field is dropped.
    void Close();

    // Whether `key`, one of the grid's key map, still moves the caret here.
    bool KeepsKey(const QKeyEvent& key) const;
    // Whether `text` holds only characters the field takes.
    bool TakesText(const QString& text) const;
    // The most characters (UTF-16 units) the editor holds for `field`.
    static int MaxLengthFor(const TField& field);

signals:
    // The user typed into the editor; emitted before the text is Typed, so
    // the grid can start editing the row first.
    void Typing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void open(TField& field, const QString& text);

    State state_ = State::Closed;
    TField* field_ = nullptr;
};
