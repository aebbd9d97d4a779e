// PressBlock: keeps the mouse press that Qt is delivering from reaching its
// widget.
//
// Qt gives the focus to the widget under a press before it delivers the press
// itself. A control that takes the focus back at once (the grid, while its
// editor holds text the field refused) uses Block() so that the press which
// moved the focus does nothing more: the next press or double click that Qt
// delivers in the current turn of the event loop is eaten, and the release
// that follows finds no pressed button. The block ends with that press, or
// when control returns to the event loop.
#pragma once

#include <QObject>

class PressBlock : public QObject {
    Q_OBJECT
public:
    static void Block();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PressBlock(QObject* application) : QObject(application) {}
    void arm();
    void disarm();

    bool armed_ = false;
};
