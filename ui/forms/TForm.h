// TForm: the base class of the program's top-level windows.
//
// A form is built from a stored definition: a Qt Designer file compiled into
// setupUi code, which the subclass's constructor runs on itself, followed by
// SetBounds with the stored outer bounds and Loaded with the metrics the
// stored pixel values assume. Everything else keeps Qt's defaults: a normal
// sizeable window with system menu, minimise and maximise boxes, in the
// palette's window colour (the button-face colour of the desktop).
//
// The window font starts as "MS Sans Serif" at 11 pixels (8 point at 96
// pixels per inch), the font the stored layouts were made with. Linux has no
// such font: fontconfig substitutes the desktop's sans-serif family for it,
// which the SansSerif style hint also asks for.
//
// Bounds are outer bounds, as the stored definition counts them: Left/Top
// are the position of the frame, Width/Height include frame and caption bar.
// The frame is estimated until the platform reports it, and the size is
// corrected once it does (see WindowFrame).
//
// To assistive technology a top-level form is a window (a frame) named by
// its title.
//
// A form announces that it was closed (Closed); the application object ends
// its event loop when that form is its main form. Nothing is asked.
#pragma once

#include <memory>
#include <vector>

#include <QMargins>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // Takes ownership of a component that is no widget (a data source, a
    // query); owned components are destroyed in the reverse order of their
    // adoption when the form goes, before its controls.
    template <typename Component>
    Component* Own(std::unique_ptr<Component> component) {
        Component* raw = component.get();
        components_.push_back(std::shared_ptr<void>(std::move(component)));
        return raw;
    }

    // Applies the stored definition's window metrics, given as dynamic
    // properties of the form by its setupUi code: the outer bounds (Left,
    // Top, Width, Height), the window font's height in pixels (FontHeight,
    // negative for the character height) and the metrics the pixel values
    // assume (PixelsPerInch, TextHeight); then SetBounds and Loaded. Where
    // the stored place would put part of the window beyond the work area of
    // its screen, the window moves only as far as it must to lie inside it
    // (WindowFrame::KeepOnScreen); otherwise the stored place holds.
    void LoadStoredLayout();

    // Places the window by its outer rectangle.
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const;
    int Height() const;

    // Adapts the stored layout to this screen; call once, after setupUi and
    // SetBounds. `pixelsPerInch` and `textHeight` are the metrics the stored
    // values assume. When the screen's pixels per inch differ, the window
    // font's pixel height is scaled by their ratio (and so is any pixel-sized
    // font a control sets for itself); when the window font's text height
    // then differs from `textHeight`, the position and size of every control
    // on the form, and the client size, are scaled by the ratio of the new
    // text height to the stored one. Labels then fit their captions again.
    // Fonts given in points are left alone: Qt already sizes them for the
    // screen.
    void Loaded(int pixelsPerInch = 96, int textHeight = 13);
    // Loaded as it would run on a screen of `screenPixelsPerInch`.
    void LoadedOn(int screenPixelsPerInch, int pixelsPerInch = 96, int textHeight = 13);

    // The window font a form starts with.
    static QFont DefaultFont();

    // How loading changes a stored layout.
    struct Scaling {
        int fontPixelSize;  // the window font's pixel size after loading
        int multiplier;     // control bounds scale by multiplier / divisor
        int divisor;
        bool operator==(const Scaling&) const = default;
    };
    // The scaling rule, free of any window: `fontPixelSize` is the stored
    // font's pixel size (not above 0 for a font in points, which is kept), and
    // `textHeightOf` gives the text height of the window font at a pixel size.
    static Scaling ScalingFor(int storedPixelsPerInch, int storedTextHeight,
                              int screenPixelsPerInch, int fontPixelSize,
                              const std::function<int(int pixelSize)>& textHeightOf);
    // number * numerator / denominator, rounded half away from zero.
    static int MulDiv(int number, int numerator, int denominator);
    static QRect Scaled(const QRect& bounds, int multiplier, int divisor);

signals:
    // The form was closed: the close was accepted and the form is hidden.
    void Closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void correctFrameEstimate();

    // Owned components, in the order of their adoption.
    std::vector<std::shared_ptr<void>> components_;
    // The frame SetBounds assumed while the real one was unknown.
    std::optional<QMargins> estimatedFrame_;
};
