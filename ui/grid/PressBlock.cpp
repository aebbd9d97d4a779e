// Eating the press that moved the focus: armed, it swallows the next mouse
// press the application delivers, and disarms itself once the events queued
// now are handled, so a later press is never eaten.
#include "ui/grid/PressBlock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

void PressBlock::Block() {
    // One block for the application, which owns it and ends it with itself.
    static QPointer<PressBlock> block;
    if (block == nullptr) block = new PressBlock(QCoreApplication::instance());
    block->arm();
}

void PressBlock::arm() {
    if (armed_) return;
    armed_ = true;
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(0, this, &PressBlock::disarm);
}

void PressBlock::disarm() {
    if (!armed_) return;
    armed_ = false;
    QCoreApplication::instance()->removeEventFilter(this);
}

bool PressBlock::eventFilter(QObject* watched, QEvent* event) {
    (void)watched;
    if (!armed_ ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
        return false;
    disarm();
    return true;
}
