// The ownerless message box, centred on its screen as it is shown, before
// the window is mapped, so it never jumps; its text is plain text.
#include "ui/dialogs/TMessageBox.h"

#include "ui/dialogs/WindowFrame.h"

TMessageBox::TMessageBox(Icon icon, const QString& caption, const QString& text,
                         StandardButtons buttons, QScreen* screen)
    : QMessageBox(icon, caption, text, buttons), screen_(screen) {
    setTextFormat(Qt::PlainText);
    // Assistive technology announces the box with its text.
    setAccessibleDescription(text);
}

void TMessageBox::showEvent(QShowEvent* event) {
    // The base class fixes the box's size here; the platform window is not
    // mapped yet, so moving now places it without a visible jump.
    QMessageBox::showEvent(event);
    WindowFrame::CentreOn(*this, screen_);
}
