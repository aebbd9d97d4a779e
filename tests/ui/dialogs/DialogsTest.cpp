// The plain message dialog (ShowMessage) and the confirmation (Confirm).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <string>

#include "DialogCapture.h"
#include "ui/application/TApplication.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/TMessageDialog.h"
#include "ui/forms/TEdit.h"
#include "ui/forms/TForm.h"

namespace {

// Counts a frame as centred when its centre lies within 2 pixels of the area's centre, measured as
// |dx| + |dy|. Centres at (500, 300) and (501, 301) give 2 and pass; (503, 300) gives 3 and fails.
// The slack absorbs a pixel lost on each axis when an odd size is halved.
bool CentredOn(const QRect& frame, const QRect& area) {
    return (frame.center() - area.center()).manhattanLength() <= 2;
}

}  // namespace

TEST(ShowMessage, ShowsTheTextUnderTheTitleWithNoIconAndOneOkButton) {
    DialogCapture dialogs;
    // Queues the answer for the next dialog shown, so ShowMessage returns instead of waiting for a
    // user.
    dialogs.Press(QStringLiteral("OK"));
    ShowMessage("1234.5");

    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const DialogCapture::Seen& dialog = dialogs.Last();
    // The caption comes from the application's title, unlike Confirm, whose caption is the fixed
    // word checked below.
    EXPECT_EQ(dialog.caption, Application->Title());
    EXPECT_EQ(dialog.text, QStringLiteral("1234.5"));
    EXPECT_EQ(dialog.icon, QMessageBox::NoIcon);
    EXPECT_FALSE(dialog.showsPicture);
    EXPECT_EQ(dialog.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(dialog.defaultButton, QStringLiteral("OK"));
    EXPECT_TRUE(dialog.applicationModal);
    // The streamed coordinates appear only in the failure message.
    EXPECT_TRUE(CentredOn(dialog.frame, dialog.screenArea))
        << dialog.frame.x() << ',' << dialog.frame.y();
    EXPECT_TRUE(dialog.closedByAnswer);
}

TEST(ShowMessage, ClosesOnEnterAndOnEsc) {
    DialogCapture dialogs;
    // Key returns the capture itself, so answers chain. Return, keypad Enter and Esc each answer
    // one of the three dialogs, in the order queued.
    dialogs.Key(Qt::Key_Return).Key(Qt::Key_Enter).Key(Qt::Key_Escape);
    for (int i = 0; i < 3; ++i) ShowMessage("");
    ASSERT_EQ(dialogs.Dialogs().size(), 3u);
    for (const DialogCapture::Seen& dialog : dialogs.Dialogs()) EXPECT_TRUE(dialog.closedByAnswer);
}

TEST(ShowMessage, GivesTheActiveWindowAndItsFocusBack) {
    TForm form;
    form.SetBounds(120, 90, 320, 200);
    new TEdit(&form);
    auto* second = new TEdit(&form);
    second->move(0, 30);
    form.show();
    form.activateWindow();
    // Lets the activation take effect, so the form is the active window before the focus is set
    // and checked.
    QCoreApplication::processEvents();
    second->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), second);

    DialogCapture dialogs;
    // No answer is queued, so each dialog closes with the capture's default answer.
    ShowMessage("1234.5");
    // The second dialog opens while the reactivation after the first is still pending. The window
    // and focus must still come back to the form and the second edit box.
    ShowMessage("again");  // before the platform has reactivated the window
    // Delivers the pending activation and focus events before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.Dialogs().size(), 2u);
    EXPECT_EQ(QApplication::activeWindow(), &form);
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST(ShowMessage, WrapsAtWordBreaksToAtMostHalfTheScreenWidth) {
    std::string longText;
    // 60 copies of a 7-character word give 420 characters with many word breaks, enough to need
    // several lines at the wrap limit.
    for (int i = 0; i < 60; ++i) longText += "covert ";
    DialogCapture dialogs;
    ShowMessage(longText);
    ShowMessage("short");
    ASSERT_EQ(dialogs.Dialogs().size(), 2u);

    const DialogCapture::Seen& wrapped = dialogs.Dialogs()[0];
    const int lineHeight = QFontMetrics(wrapped.textFont).height();
    // The upper bound is the wrap limit. The lower bound of a quarter of the screen width shows
    // that lines are filled close to that limit and not broken early.
    EXPECT_LE(wrapped.textSize.width(), wrapped.screenGeometry.width() / 2);
    EXPECT_GT(wrapped.textSize.width(), wrapped.screenGeometry.width() / 4);
    // At least three lines tall, so the text really wrapped.
    EXPECT_GE(wrapped.textSize.height(), 3 * lineHeight);
    EXPECT_TRUE(CentredOn(wrapped.frame, wrapped.screenArea));

    const DialogCapture::Seen& single = dialogs.Dialogs()[1];
    // A short text is sized to one line and its own advance, not widened to the wrap limit.
    EXPECT_EQ(single.textSize.height(), QFontMetrics(single.textFont).height());
    EXPECT_EQ(single.textSize.width(), QFontMetrics(single.textFont).horizontalAdvance("short"));
}

TEST(ShowMessage, UsesTheSystemMessageFontAndExpandsTabs) {
    // Saves the per-class font so the change below stays limited to this one dialog.
    const QFont previous = QApplication::font("QMessageBox");
    QFont message(QStringLiteral("DejaVu Serif"));
    message.setPixelSize(17);
    // Sets the font Qt uses for the QMessageBox class. The dialog must take that font and not the
    // application's.
    QApplication::setFont(message, "QMessageBox");
    DialogCapture dialogs;
    ShowMessage("sum\t12\tend");
    QApplication::setFont(previous, "QMessageBox");

    EXPECT_EQ(dialogs.Last().textFont, message);
    // The tab stops are every 8 columns. "sum" ends at column 3, so the tab adds 5 spaces to reach
    // 8. "12" ends at 10, so the next tab adds 6 spaces to reach 16.
    EXPECT_EQ(dialogs.Last().text, QStringLiteral("sum     12      end"));
}

TEST(TMessageDialog, ExpandsTabsToTheNextMultipleOfEightColumns) {
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"a\tb", "a       b"},
        {"\t", "        "},
        {"abcdefgh\tx", "abcdefgh        x"},
        {"abcdefg\tx", "abcdefg x"},
        {"a\t\tb", "a               b"},
        {"ab\ncd\te", "ab\ncd      e"},  // a new line counts from its start
        {"no tabs", "no tabs"},
    };
    // "abcdefgh" already ends on a stop, so its tab moves a full 8 columns. "abcdefg" needs 1
    // space. "a\t\t" gives 7 + 8 = 15 spaces. After "\n", "cd" is at column 2, so the tab adds 6
    // spaces.
    for (const auto& c : cases) {
        EXPECT_EQ(TMessageDialog::ExpandTabs(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expanded))
            << c.text;
    }
}

TEST(Confirm, AsksUnderConfirmWithTheQuestionIconOkAndCancel) {
    DialogCapture dialogs;
    dialogs.Press(QStringLiteral("OK"));
    // The OK answer is queued first so the call returns.
    Confirm("Delete record?");

    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const DialogCapture::Seen& dialog = dialogs.Last();
    EXPECT_EQ(dialog.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(dialog.text, QStringLiteral("Delete record?"));
    EXPECT_EQ(dialog.icon, QMessageBox::Question);
    EXPECT_TRUE(dialog.showsPicture);
    // The buttons are OK then Cancel, in that order, and OK is the default below.
    EXPECT_EQ(dialog.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    EXPECT_EQ(dialog.defaultButton, QStringLiteral("OK"));
    EXPECT_TRUE(dialog.applicationModal);
    EXPECT_TRUE(CentredOn(dialog.frame, dialog.screenArea));
}

TEST(Confirm, IsFalseOnlyWhenTheAnswerIsCancel) {
    DialogCapture dialogs;
    const struct {
        std::function<void()> answer;
        bool confirmed;
    } cases[] = {
        {[&] { dialogs.Press(QStringLiteral("OK")); }, true},
        {[&] { dialogs.Key(Qt::Key_Return); }, true},
        {[&] { dialogs.Press(QStringLiteral("Cancel")); }, false},
        {[&] { dialogs.Key(Qt::Key_Escape); }, false},
    };
    // Each case queues its own answer just before its Confirm call, so one answer serves exactly
    // one dialog. Return takes the default OK, and Esc acts as Cancel.
    for (const auto& c : cases) {
        c.answer();
        EXPECT_EQ(Confirm("Delete record?"), c.confirmed);
        EXPECT_TRUE(dialogs.Last().closedByAnswer);
    }
}
