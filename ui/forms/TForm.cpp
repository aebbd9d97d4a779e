// Forms: the default font, the outer bounds, the scaling of a stored layout
// on load, the place on screen, and closing. A form loaded from its
// definition has its controls where the definition puts them at the screen's
// pixel density.
#include "ui/forms/TForm.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/dialogs/WindowFrame.h"
#include "ui/forms/TLabel.h"

namespace {

// A form standing as a top-level window is a window to assistive technology
// (a frame), named by its title, as the desktop's own windows are; Qt would
// give a plain widget's role, which screen readers take for filler.
QAccessibleInterface* FormAccessible(const QString& className, QObject* object) {
    auto* form = qobject_cast<TForm*>(object);
    if (className != QLatin1String("TForm") || form == nullptr || !form->isWindow()) return nullptr;
    return new QAccessibleWidget(form, QAccessible::Window);
}

}  // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {
    static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(&FormAccessible);
        return true;
    }();
    (void)accessibleAsWindow;
    setFont(DefaultFont());
}

TForm::~TForm() {
    while (!components_.empty()) components_.pop_back();
}

void TForm::LoadStoredLayout() {
    auto stored = [this](const char* name, int fallback) {
        QVariant value = property(name);
        return value.isValid() ? value.toInt() : fallback;
    };
    if (int height = stored("FontHeight", 0); height != 0) {
        QFont windowFont = font();
        windowFont.setPixelSize(std::abs(height));
        setFont(windowFont);
    }
    SetBounds(stored("Left", x()), stored("Top", y()), stored("Width", Width()),
              stored("Height", Height()));
    Loaded(stored("PixelsPerInch", 96), stored("TextHeight", 13));
    // The stored place assumes a screen as large as the one the layout was
    // made on; on a smaller or more highly scaled one part of the window
    // would lie beyond the screen's edges.
    WindowFrame::KeepOnScreen(*this);
}

QFont TForm::DefaultFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void TForm::SetBounds(int left, int top, int width, int height) {
    const QMargins frame = WindowFrame::Margins(*this);
    estimatedFrame_.reset();
    if (!WindowFrame::MarginsKnown(*this)) estimatedFrame_ = frame;
    // move() places a top-level window by its frame.
    move(left, top);
    resize(std::max(0, width - frame.left() - frame.right()),
           std::max(0, height - frame.top() - frame.bottom()));
}

int TForm::Width() const {
    const QMargins frame = WindowFrame::Margins(*this);
    return width() + frame.left() + frame.right();
}

int TForm::Height() const {
    const QMargins frame = WindowFrame::Margins(*this);
    return height() + frame.top() + frame.bottom();
}

bool TForm::event(QEvent* event) {
    // The frame becomes known when the window is shown (or, under some window
    // managers, when it is framed, which moves it).
    if (estimatedFrame_ && (event->type() == QEvent::Show || event->type() == QEvent::Move)) {
        correctFrameEstimate();
    }
    return QWidget::event(event);
}

void TForm::correctFrameEstimate() {
    if (!WindowFrame::MarginsKnown(*this)) return;
    const QMargins estimate = *estimatedFrame_;
    estimatedFrame_.reset();
    const QMargins real = windowHandle()->frameMargins();
    if (real == estimate) return;
    resize(width() + estimate.left() + estimate.right() - real.left() - real.right(),
           height() + estimate.top() + estimate.bottom() - real.top() - real.bottom());
}

void TForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit Closed();
}

void TForm::Loaded(int pixelsPerInch, int textHeight) {
    const QScreen* display = screen();
    const int screenPixelsPerInch =
        display != nullptr ? static_cast<int>(std::lround(display->logicalDotsPerInchY()))
                           : pixelsPerInch;
    LoadedOn(screenPixelsPerInch, pixelsPerInch, textHeight);
}

void TForm::LoadedOn(int screenPixelsPerInch, int pixelsPerInch, int textHeight) {
    const QFont stored = font();
    const Scaling scaling = ScalingFor(pixelsPerInch, textHeight, screenPixelsPerInch,
                                       stored.pixelSize(), [&stored](int pixelSize) {
                                           QFont probe = stored;
                                           if (pixelSize > 0) probe.setPixelSize(pixelSize);
                                           return QFontMetrics(probe).height();
                                       });

    if (stored.pixelSize() > 0 && scaling.fontPixelSize != stored.pixelSize()) {
        // Controls that set a pixel-sized font of their own scale with the
        // screen as the window font does; the others inherit the new font.
        for (QWidget* child : findChildren<QWidget*>()) {
            if (child->isWindow() || !child->testAttribute(Qt::WA_SetFont)) continue;
            QFont own = child->font();
            if (own.pixelSize() <= 0) continue;
            own.setPixelSize(MulDiv(own.pixelSize(), screenPixelsPerInch, pixelsPerInch));
            child->setFont(own);
        }
        QFont scaled = stored;
        scaled.setPixelSize(scaling.fontPixelSize);
        setFont(scaled);
    }

    if (scaling.multiplier != scaling.divisor) {
        // Controls are placed on the form itself; a control's own parts are
        // laid out by the control.
        for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->isWindow()) continue;
            control->setGeometry(Scaled(control->geometry(), scaling.multiplier, scaling.divisor));
        }
        resize(MulDiv(width(), scaling.multiplier, scaling.divisor),
               MulDiv(height(), scaling.multiplier, scaling.divisor));
    }

    for (TLabel* label : findChildren<TLabel*>()) label->AdjustToCaption();
}

TForm::Scaling TForm::ScalingFor(int storedPixelsPerInch, int storedTextHeight,
                                 int screenPixelsPerInch, int fontPixelSize,
                                 const std::function<int(int pixelSize)>& textHeightOf) {
    Scaling scaling{fontPixelSize, 1, 1};
    if (fontPixelSize > 0 && storedPixelsPerInch > 0 && screenPixelsPerInch > 0 &&
        screenPixelsPerInch != storedPixelsPerInch) {
        scaling.fontPixelSize = MulDiv(fontPixelSize, screenPixelsPerInch, storedPixelsPerInch);
    }
    const int textHeight = textHeightOf(scaling.fontPixelSize);
    if (storedTextHeight > 0 && textHeight > 0 && textHeight != storedTextHeight) {
        scaling.multiplier = textHeight;
        scaling.divisor = storedTextHeight;
    }
    return scaling;
}

int TForm::MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;  // as the Windows function of that name answers
    const std::int64_t product = std::int64_t{number} * numerator;
    const std::int64_t half = std::abs(std::int64_t{denominator}) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(std::int64_t{denominator});
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QRect TForm::Scaled(const QRect& bounds, int multiplier, int divisor) {
    return {MulDiv(bounds.x(), multiplier, divisor), MulDiv(bounds.y(), multiplier, divisor),
            MulDiv(bounds.width(), multiplier, divisor),
            MulDiv(bounds.height(), multiplier, divisor)};
}
