// TMessageDialog: the program's own message dialog, the one behind
// ShowMessage and Confirm.
//
// Unlike the desktop's message box it lays its text out by fixed rules: the
// text is shown in the system's message font with tabs expanded to stops
// every 8 columns, and wrapped at word breaks to at most half the width of
// the screen (a single word wider than that keeps its width). An optional
// icon stands left of the text; the buttons, "OK" and/or "Cancel", are
// centred below it. The dialog cannot be resized, and its outer rectangle is
// centred on the work area of its screen.
//
// Executed, it is modal for the whole application. Enter presses the default
// button (or the button with the focus); Esc and the close box press the
// escape button, which is Cancel when there is one and OK otherwise.
//
// For tests and accessibility the text label is named "message" and the icon
// label "icon"; each button is known by its caption.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

class QLabel;
class QPushButton;

class TMessageDialog : public QDialog {
    Q_OBJECT
public:
    // `buttons` may hold Ok and Cancel; `defaultButton` must be one of them.
    // A null `screen` means the screen of the active window.
    TMessageDialog(const QString& caption, const QString& text, QMessageBox::Icon icon,
                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                   QScreen* screen = nullptr);

    // Shows the dialog modally and returns the button that closed it; then
    // the window that was active, and its focus, come back.
    QMessageBox::StandardButton Execute();

    QMessageBox::Icon Icon() const noexcept { return icon_; }

    // `text` with each tab replaced by the blanks that reach the next multiple
    // of `tabSize` columns; a line break starts counting anew.
    static QString ExpandTabs(const QString& text, int tabSize = 8);
    // The widest a line of text may be on `screen`: half the screen's width.
    static int MaximumTextWidth(const QScreen& screen);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* addButton(QMessageBox::StandardButton which, const QString& caption);

    QMessageBox::Icon icon_;
    QPointer<QScreen> screen_;
    QPushButton* escapeButton_ = nullptr;
};
