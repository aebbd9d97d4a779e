// Frame margins, centring and keeping top-level windows on a screen: the
// window manager's frame once it is known, the style's estimate before, so a
// window placed by its outer rectangle lands where it is asked to, also
// before it is mapped.
#include "ui/dialogs/WindowFrame.h"

#include <algorithm>

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

// Where the top-left corner of `outer` goes so that it lies within `area`,
// moved as little as it takes.
QPoint WithinArea(const QRect& outer, const QRect& area) {
    const auto along = [](int start, int length, int areaStart, int areaLength) {
        if (length >= areaLength) return areaStart;
        return std::clamp(start, areaStart, areaStart + areaLength - length);
    };
    return {along(outer.x(), outer.width(), area.x(), area.width()),
            along(outer.y(), outer.height(), area.y(), area.height())};
}

}  // namespace

QMargins WindowFrame::Margins(const QWidget& window) {
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
    if (MarginsKnown(window)) return window.windowHandle()->frameMargins();
    return EstimatedMargins(window);
}

bool WindowFrame::MarginsKnown(const QWidget& window) {
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint)) return true;
    const QWindow* handle = window.windowHandle();
    // A mapped window with no margins really has no frame; an unmapped one may
    // still be waiting for the window manager.
    return handle != nullptr && (!handle->frameMargins().isNull() || handle->isExposed());
}

QMargins WindowFrame::EstimatedMargins(const QWidget& window) {
    const QStyle* style = window.style();
    const int edge = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int caption = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return {edge, edge + caption, edge, edge};
}

void WindowFrame::CentreOn(QWidget& window, QScreen* screen) {
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    if (window.screen() != screen) window.setScreen(screen);
    const QMargins frame = Margins(window);
    const int outerWidth = window.width() + frame.left() + frame.right();
    const int outerHeight = window.height() + frame.top() + frame.bottom();
    const QRect area = screen->availableGeometry();
    // move() places a top-level window by the top-left corner of its frame.
    window.move(area.x() + (area.width() - outerWidth) / 2,
                area.y() + (area.height() - outerHeight) / 2);
}

void WindowFrame::KeepOnScreen(QWidget& window) {
    const QMargins frame = Margins(window);
    // pos() of a top-level window is the top-left corner of its frame.
    const QRect outer(window.pos(), QSize(window.width() + frame.left() + frame.right(),
                                          window.height() + frame.top() + frame.bottom()));
    QScreen* screen = QGuiApplication::screenAt(outer.topLeft());
    if (screen == nullptr) screen = window.screen();
    if (screen == nullptr) return;
    const QPoint inside = WithinArea(outer, screen->availableGeometry());
    if (inside != outer.topLeft()) window.move(inside);
}

QScreen* WindowFrame::ActiveScreen() {
    const QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active->isVisible()) return active->screen();
    return QGuiApplication::primaryScreen();
}
