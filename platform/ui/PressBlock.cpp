// Eating the press that moved the focus.
#include "PressBlock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

void PressBlock::Block() {
    auto* block = new PressBlock;
    QCoreApplication::instance()->installEventFilter(block);
    // Destroying the block removes its filter.
    QTimer::singleShot(0, block, [block] { block->deleteLater(); });
}

bool PressBlock::eventFilter(QObject* watched, QEvent* event) {
    (void)watched;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    QCoreApplication::instance()->removeEventFilter(this);
    deleteLater();
    return true;
}
