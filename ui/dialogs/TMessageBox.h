// TMessageBox: the standard message box of the desktop, without an owner
// window, shown centred on a chosen screen.
//
// It is Qt's QMessageBox with plain text (a message that happens to look like
// markup is shown as typed) and a fixed placement: the box settles its own
// size when it is shown, and only then is its outer rectangle centred on the
// work area of the screen given at construction. Executed, it is modal for
// the whole application, as any ownerless dialog is.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QScreen>

class TMessageBox : public QMessageBox {
    Q_OBJECT
public:
    TMessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons,
                QScreen* screen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QScreen> screen_;
};
