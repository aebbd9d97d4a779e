// The controls: edit boxes, caption labels and push buttons.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetrics>
#include <limits>
#include <string>

#include "AccessibleLabel.h"
#include "DialogCapture.h"
#include "ui/forms/TButton.h"
#include "ui/forms/TEdit.h"
#include "ui/forms/TForm.h"
#include "ui/forms/TLabel.h"

namespace {

// Gives the name a screen reader would read for the widget. When Qt has no accessible interface,
// it gives an empty string, so the comparison fails without dereferencing null.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

}  // namespace

TEST(TEdit, StartsEmptyAndTakesTextOfAnyLength) {
    TEdit edit;
    EXPECT_EQ(edit.Text(), "");
    // The length limit is raised to the largest int, so QLineEdit's default cap does not cut long
    // text.
    EXPECT_EQ(edit.maxLength(), std::numeric_limits<int>::max());
    // 100000 characters is about three times Qt's default limit, checked through SetText.
    const std::string longText(100000, 'x');
    edit.SetText(longText);
    EXPECT_EQ(edit.Text(), longText);
    // Typing past Qt's usual limit of 32767 characters is accepted too.
    edit.end(false);
    edit.insert(QStringLiteral("yz"));
    EXPECT_EQ(edit.Text().size(), 100002u);
}

TEST(TEdit, CarriesItsTextAsUtf8Unchanged) {
    // Multibyte UTF-8, quotes and leading or trailing blanks. Text() as std::string and text() as
    // QString must both carry them, with nothing trimmed or escaped.
    const char* texts[] = {
        "", "it's", "Grüße", "日本語", "  blanks  ", "12", "'; drop table new; --"};
    TEdit edit;
    for (const char* text : texts) {
        edit.SetText(text);
        EXPECT_EQ(edit.Text(), text);
        EXPECT_EQ(edit.text(), QString::fromUtf8(text));
    }
}

TEST(TEdit, IsKnownToScreenReadersByItsLabel) {
    TForm form;
    auto* edit = new TEdit(&form);
    SetAccessibleLabel(*edit, QStringLiteral("number record"));
    EXPECT_EQ(AccessibleName(edit), QStringLiteral("number record"));
}

TEST(TLabel, SizesItselfToItsCaption) {
    TForm form;
    auto* label = new TLabel(QStringLiteral("name"), &form);
    label->move(400, 72);
    // The label takes its sizeHint at once. It must do so again after a new caption and after the
    // form's font changes, each time without moving.
    EXPECT_EQ(label->size(), label->sizeHint());
    EXPECT_LE(label->height(), QFontMetrics(form.font()).height() + 1);
    const int shortWidth = label->width();

    label->setText(QStringLiteral("number record"));
    EXPECT_EQ(label->pos(), QPoint(400, 72));
    EXPECT_EQ(label->size(), label->sizeHint());
    EXPECT_GT(label->width(), shortWidth);

    QFont larger = form.font();
    larger.setPixelSize(22);
    // A font set on the form reaches the label, which has no font of its own, and the label
    // resizes to it.
    form.setFont(larger);
    EXPECT_EQ(label->size(), label->sizeHint());
    // Compared with the default font's height, this shows that the label grew with the larger
    // font.
    EXPECT_GT(label->height(), QFontMetrics(TForm::DefaultFont()).height());
    EXPECT_EQ(label->pos(), QPoint(400, 72));
}

TEST(TButton, ClickRunsOnClickWithTheButtonAsSender) {
    TForm form;
    auto* button = new TButton(QStringLiteral("select "), &form);
    EXPECT_EQ(AccessibleName(button), QStringLiteral("select "));
    // With OnClick unset, a click must not fail.
    button->click();  // no handler: nothing happens

    QObject* sender = nullptr;
    int clicks = 0;
    button->OnClick = [&](QObject* from) {
        sender = from;
        ++clicks;
    };
    // Any dialog the clicks showed would be recorded here; none is expected.
    DialogCapture dialogs;
    button->click();
    // Click() and QAbstractButton::click() each run OnClick once, with the button passed as the
    // sender.
    button->Click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(sender, button);
    EXPECT_TRUE(dialogs.Dialogs().empty());
}
