// FocusReturn: brings back the active window, and the focus within it, once
// a modal box that blocked it has closed.
//
// Constructed before the box is shown, it remembers the visible active window
// and that window's focus widget; destroyed after the box has closed, it asks
// for that window's activation and gives the focus back, if the window is
// still visible. The platform need not reactivate the window by itself, and
// may take a turn of the event loop to do so: right after one box has closed,
// Qt may still think the closed box active, and the window the previous
// FocusReturn came back to counts as the active one.
#pragma once

#include <QPointer>
#include <QWidget>

class FocusReturn {
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

    // The window that will come back, or null when none was active.
    QWidget* Window() const noexcept { return window_; }

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};
