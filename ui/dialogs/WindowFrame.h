// WindowFrame: the frame that the window manager draws around a top-level
// window, and placing a window by its outer rectangle: centred on a screen,
// or kept on one.
//
// Qt learns a window's frame only once its platform window exists and, on X11,
// once the window manager has framed it. Until then Margins() estimates the
// frame from the style: a title bar above and a frame edge on every side. So
// every size that includes the frame is exact once the frame is known and a
// close approximation before.
#pragma once

#include <QMargins>

class QScreen;
class QWidget;

class WindowFrame {
public:
    // The frame around `window`: the real one when known, else the estimate.
    static QMargins Margins(const QWidget& window);
    // Whether the platform has told Qt the frame of `window` (a frameless
    // window's frame is always known: it has none).
    static bool MarginsKnown(const QWidget& window);
    // The frame the style suggests for a framed top-level window.
    static QMargins EstimatedMargins(const QWidget& window);

    // Moves `window`, whose size must be final, so that its outer rectangle
    // (frame included) is centred on the work area of `screen`, and puts it on
    // that screen. A null screen means the primary one.
    static void CentreOn(QWidget& window, QScreen* screen);

    // Moves `window`, whose size must be final, as little as it takes for its
    // outer rectangle to lie within the work area of the screen that holds
    // its top-left corner (its own screen where none does); on an axis where
    // it is larger than the area, its edge goes to the area's top or left
    // edge. A window that lies inside already stays where it is.
    static void KeepOnScreen(QWidget& window);

    // The screen of the visible active window, or the primary screen when no
    // window of the program is active: where message boxes belong.
    static QScreen* ActiveScreen();
};
