// Forms: the scaling rule of a stored layout, outer bounds, the place on the
// screen, the default font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>

#include "ui/forms/TEdit.h"
#include "ui/forms/TForm.h"
#include "ui/forms/TLabel.h"

TEST(TFormScaling, ScalesTheFontByPixelsPerInchAndTheControlsByTextHeight) {
    // A font whose text height is its pixel size plus 2, as 11 gives 13.
    const auto plusTwo = [](int pixelSize) { return pixelSize + 2; };
    const auto tall = [](int pixelSize) { return pixelSize + 4; };
    const struct {
        int storedPpi, storedTextHeight, screenPpi, fontPixelSize;
        std::function<int(int)> textHeightOf;
        TForm::Scaling expected;
    } cases[] = {
        {96, 13, 96, 11, plusTwo, {11, 1, 1}},     // the stored metrics: nothing changes
        {96, 13, 120, 11, plusTwo, {14, 16, 13}},  // 13.75 rounds to 14
        {96, 13, 144, 11, plusTwo, {17, 19, 13}},  // 16.5 rounds up
        {96, 13, 72, 11, plusTwo, {8, 10, 13}},    // 8.25 rounds down
        {96, 13, 96, 11, tall, {11, 15, 13}},      // same screen, a taller substitute font
        {120, 16, 120, 14, plusTwo, {14, 1, 1}},
        {96, 13, 120, -1, [](int) { return 13; }, {-1, 1, 1}},    // a font in points is kept...
        {96, 13, 120, -1, [](int) { return 16; }, {-1, 16, 13}},  // ...but may be taller
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TForm::ScalingFor(c.storedPpi, c.storedTextHeight, c.screenPpi, c.fontPixelSize,
                                    c.textHeightOf),
                  c.expected)
            << c.storedPpi << '/' << c.storedTextHeight << " on " << c.screenPpi << " at "
            << c.fontPixelSize;
    }
}

TEST(TFormScaling, MulDivRoundsHalfAwayFromZero) {
    const struct {
        int number, numerator, denominator, result;
    } cases[] = {
        {11, 120, 96, 14},
        {10, 3, 4, 8},
        {-10, 3, 4, -8},
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {400, 16, 13, 492},
        {7, -1, 2, -4},
        {0, 16, 13, 0},
        {1000000, 3000, 1000, 3000000},  // no overflow on the way
        {7, 1, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TForm::MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << '*' << c.numerator << '/' << c.denominator;
    }
}

// A form with the stored controls of an edit box and its label.
class StoredForm : public ::testing::Test {
protected:
    void SetUp() override {
        edit_ = new TEdit(&form_);
        edit_->setGeometry(264, 72, 121, 21);
        label_ = new TLabel(QStringLiteral("name"), &form_);
        label_->move(400, 72);
        form_.SetBounds(192, 112, 503, 483);
        client_ = form_.size();
    }

    TForm form_;
    TEdit* edit_ = nullptr;
    TLabel* label_ = nullptr;
    QSize client_;
};

TEST_F(StoredForm, LoadedAtTheStoredMetricsScalesOnlyForADifferentTextHeight) {
    form_.LoadedOn(96);
    EXPECT_EQ(form_.font().pixelSize(), 11);
    // 13 where the substitute font is as tall as the original.
    const int textHeight = QFontMetrics(form_.font()).height();
    EXPECT_EQ(edit_->geometry(), TForm::Scaled(QRect(264, 72, 121, 21), textHeight, 13));
    EXPECT_EQ(form_.size(), QSize(TForm::MulDiv(client_.width(), textHeight, 13),
                                  TForm::MulDiv(client_.height(), textHeight, 13)));
}

TEST_F(StoredForm, LoadedOnA120PpiScreenScalesFontAndControls) {
    QFont own = edit_->font();
    own.setPixelSize(20);
    edit_->setFont(own);
    form_.LoadedOn(120);

    EXPECT_EQ(form_.font().pixelSize(), 14);
    EXPECT_EQ(edit_->font().pixelSize(), 25);  // a control's own pixel font scales too
    EXPECT_EQ(label_->font().pixelSize(), 14);
    const int textHeight = QFontMetrics(form_.font()).height();
    ASSERT_NE(textHeight, 13);
    EXPECT_EQ(edit_->geometry(), TForm::Scaled(QRect(264, 72, 121, 21), textHeight, 13));
    EXPECT_EQ(form_.size(), QSize(TForm::MulDiv(client_.width(), textHeight, 13),
                                  TForm::MulDiv(client_.height(), textHeight, 13)));
    // The label moves with the layout and fits its caption in the new font.
    EXPECT_EQ(label_->pos(),
              QPoint(TForm::MulDiv(400, textHeight, 13), TForm::MulDiv(72, textHeight, 13)));
    EXPECT_EQ(label_->size(), label_->sizeHint());
}

TEST_F(StoredForm, BoundsAreOuterBoundsFrameAndCaptionIncluded) {
    EXPECT_EQ(form_.Left(), 192);
    EXPECT_EQ(form_.Top(), 112);
    EXPECT_EQ(form_.Width(), 503);
    EXPECT_EQ(form_.Height(), 483);
    EXPECT_LT(client_.width(), 503);
    EXPECT_LT(client_.height(), 483);

    form_.show();
    EXPECT_EQ(form_.frameGeometry(), QRect(192, 112, 503, 483));
    EXPECT_EQ(form_.Width(), 503);
    EXPECT_EQ(form_.Height(), 483);
    // Once the frame is known, new bounds are exact at once.
    form_.SetBounds(10, 20, 300, 200);
    EXPECT_EQ(form_.frameGeometry(), QRect(10, 20, 300, 200));
}

// The stored place holds where the window lies within the screen's work area;
// elsewhere the window moves only as far as it must to lie inside, and on an
// axis where it is larger than the area it starts at the area's edge.
TEST(TFormPlacement, TheStoredPlaceHoldsUnlessPartOfTheWindowWouldLeaveTheScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect a = screen->availableGeometry();
    const int w = a.width() / 2, h = a.height() / 2;
    const int right = a.x() + a.width() - w, bottom = a.y() + a.height() - h;
    const struct {
        const char* what;
        QRect stored;
        QPoint placed;
    } cases[] = {
        {"inside", {a.x() + 10, a.y() + 20, w, h}, {a.x() + 10, a.y() + 20}},
        {"against the right and bottom edges", {right, bottom, w, h}, {right, bottom}},
        {"past the right edge", {right + 30, a.y() + 20, w, h}, {right, a.y() + 20}},
        {"past the bottom edge", {a.x() + 10, bottom + 40, w, h}, {a.x() + 10, bottom}},
        {"past both", {right + 1, bottom + 1, w, h}, {right, bottom}},
        {"before the left and top edges", {a.x() - 50, a.y() - 60, w, h}, {a.x(), a.y()}},
        {"on no screen at all", {a.x() + 5 * a.width(), a.y() + 20, w, h}, {right, a.y() + 20}},
        {"wider than the area", {a.x() + 100, a.y() + 20, a.width() + 40, h}, {a.x(), a.y() + 20}},
        {"taller than the area", {a.x() + 10, a.y() + 20, w, a.height() + 1}, {a.x() + 10, a.y()}},
    };
    for (const auto& c : cases) {
        TForm form;
        // Metrics of this screen and font, so that loading scales nothing.
        form.setProperty("PixelsPerInch", qRound(screen->logicalDotsPerInchY()));
        form.setProperty("TextHeight", QFontMetrics(form.font()).height());
        form.setProperty("Left", c.stored.x());
        form.setProperty("Top", c.stored.y());
        form.setProperty("Width", c.stored.width());
        form.setProperty("Height", c.stored.height());
        form.LoadStoredLayout();
        EXPECT_EQ(QRect(form.Left(), form.Top(), form.Width(), form.Height()),
                  QRect(c.placed, c.stored.size()))
            << c.what;
        form.show();
        EXPECT_EQ(form.frameGeometry(), QRect(c.placed, c.stored.size())) << c.what;
    }
}

// The window is kept on the screen at the size loading gave it.
TEST(TFormPlacement, AWindowThatGrowsOnLoadingIsKeptOnTheScreenAtItsNewSize) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect a = screen->availableGeometry();
    TForm form;
    form.setProperty("PixelsPerInch", qRound(screen->logicalDotsPerInchY()));
    // Half the font's text height: loading about doubles the layout.
    form.setProperty("TextHeight", QFontMetrics(form.font()).height() / 2);
    form.setProperty("Left", a.x() + a.width() / 2);
    form.setProperty("Top", a.y() + a.height() / 2);
    form.setProperty("Width", a.width() / 3);
    form.setProperty("Height", a.height() / 3);
    form.LoadStoredLayout();
    ASSERT_GT(form.Width(), a.width() / 2);
    ASSERT_LT(form.Width(), a.width());
    EXPECT_EQ(form.Left() + form.Width(), a.x() + a.width());
    EXPECT_EQ(form.Top() + form.Height(), a.y() + a.height());
}

TEST(TFormFont, StartsAsMsSansSerifAt11PixelsOnTheDesktopsSans) {
    const TForm form;
    EXPECT_EQ(form.font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.font().styleHint(), QFont::SansSerif);
    EXPECT_FALSE(QFontInfo(form.font()).family().isEmpty());
    EXPECT_EQ(form.palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Window));
}
