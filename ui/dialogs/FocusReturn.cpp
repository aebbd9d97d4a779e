// Returning activation and focus after a modal box: the window that was
// active (or the one the last box came back to) is activated again, and the
// control that had its focus gets it back, if both are still there.
#include "ui/dialogs/FocusReturn.h"

#include <QApplication>

namespace {
// The window the latest FocusReturn came back to.
QPointer<QWidget> lastReturn;
}  // namespace

FocusReturn::FocusReturn() {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active->isVisible()) {
        window_ = active;
    } else if (lastReturn != nullptr && lastReturn->isVisible()) {
        window_ = lastReturn;
    }
    if (window_ != nullptr) focus_ = window_->focusWidget();
}

FocusReturn::~FocusReturn() {
    if (window_ == nullptr || !window_->isVisible()) return;
    lastReturn = window_;
    window_->activateWindow();
    // Set again in case the window never lost activation.
    if (focus_ != nullptr && focus_->window() == window_)
        focus_->setFocus(Qt::ActiveWindowFocusReason);
}
