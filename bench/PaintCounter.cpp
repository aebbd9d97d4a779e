// Counting a widget's paint events through an event filter, which the
// counter removes when it goes unless the widget went first.
#include "PaintCounter.h"

#include <QApplication>
#include <QEvent>

PaintCounter::PaintCounter(QWidget* widget) : widget_(widget) {
    widget_->installEventFilter(this);
}

PaintCounter::~PaintCounter() {
    if (widget_ != nullptr) widget_->removeEventFilter(this);
}

bool PaintCounter::ProcessUntilPainted(int rounds) const {
    for (int round = 0; round < rounds && count_ == 0; ++round) QApplication::processEvents();
    return count_ > 0;
}

bool PaintCounter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::Paint) ++count_;
    return false;
}
