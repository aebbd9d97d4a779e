// The application object: its title, the default error display around every
// event handler, the event loop and the program's icon.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "DialogCapture.h"
#include "ErrorRecorder.h"
#include "core/EConvertError.h"
#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"
#include "ui/application/TApplication.h"
#include "ui/forms/TButton.h"
#include "ui/forms/TEdit.h"
#include "ui/forms/TForm.h"

TEST(TApplicationTitle, IsTheFileNameCutAtItsFirstDotWithTheRestInLowerCase) {
    // The name after the last '/' is cut before its first '.'. Its first character is kept as it
    // is and the rest is lowered, so "MY.APP.EXE" becomes "My" while "rowdesk" stays "rowdesk".
    // Characters count, not bytes: "ÄPFEL" becomes "Äpfel".
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/opt/app/MY.APP.EXE", "My"},
        {"/usr/bin/rowdesk", "rowdesk"},
        {"/usr/bin/x.y.z", "x"},
        {"ABC", "Abc"},
        {"/home/ann/dot.ted/RowDesk", "Rowdesk"},  // dots in folders do not count
        {"/opt/ÄPFEL.BIN", "Äpfel"},
        {"/tmp/.hidden", ""},  // cut at its first character
        {"/usr/bin/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TApplication::TitleFromPath(QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.title))
            << c.path;
    }
}

// This program's title; the test below starts the program again under other
// names and gives the title each should have in ROWDESK_EXPECTED_TITLE.
TEST(TApplicationTitle, ComesFromTheNameTheProgramWasStartedBy) {
    // Run as a child of the next test, the expected title comes from its environment. Run
    // directly, it is the test program's own name.
    EXPECT_EQ(Application->Title(), qEnvironmentVariableIsSet("ROWDESK_EXPECTED_TITLE")
                                        ? qEnvironmentVariable("ROWDESK_EXPECTED_TITLE")
                                        : QStringLiteral("ui_tests"));
}

TEST(TApplicationTitle, ALinkOrACopyGivesItsOwnName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString self = TApplication::ExecutablePath();
    // The link points at this program, but the title must come from the link's own name rather
    // than the target's.
    const QString link = folder.filePath(QStringLiteral("MY.APP.EXE"));
    const QString copy = folder.filePath(QStringLiteral("Copy.Of.Rowdesk"));
    ASSERT_TRUE(QFile::link(self, link));
    ASSERT_TRUE(QFile::copy(self, copy));
    const struct {
        QString program, startedAs, title;
    } cases[] = {
        {link, link, QStringLiteral("My")},
        {link, QStringLiteral("MY.APP.EXE"), QStringLiteral("My")},  // found through PATH
        {copy, copy, QStringLiteral("Copy")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startedAs.toStdString());
        const std::string program = QFile::encodeName(c.program).toStdString();
        std::string startedAs = QFile::encodeName(c.startedAs).toStdString();
        // Only the title test runs in the child, and its exit status reports that test alone.
        std::string filter =
            "--gtest_filter=TApplicationTitle.ComesFromTheNameTheProgramWasStartedBy";
        char* arguments[] = {startedAs.data(), filter.data(), nullptr};
        std::vector<std::string> environment;
        // Any inherited ROWDESK_EXPECTED_TITLE is left out, so the child sees exactly one value:
        // the one added below.
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::string_view(*variable).starts_with("ROWDESK_EXPECTED_TITLE=")) continue;
            environment.emplace_back(*variable);
        }
        environment.push_back("ROWDESK_EXPECTED_TITLE=" + c.title.toStdString());
        std::vector<char*> pointers;
        // These pointers point into `environment`'s strings, so that vector must not change until
        // the spawn is done.
        for (auto& variable : environment) pointers.push_back(variable.data());
        pointers.push_back(nullptr);
        pid_t child = -1;
        ASSERT_EQ(
            posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, pointers.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child exits with 0 only when its one test passed, so this confirms the title in the
        // child.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the program started as " << startedAs << " is not titled " << c.title.toStdString();
    }
}

TEST(TApplicationPeriodRule, AppendsAPeriodOnlyAfterACharacterAboveThePeriod) {
    // A period is added only when the last byte is above 0x2E. So '/' (0x2F), digits, ':' and any
    // UTF-8 byte from 0x80 up get one, while space, tab, '!', ')', ',', '\'' and '-' do not. An
    // empty message stays empty.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},       {"abc", "abc."}, {"x.", "x."},      {"x ", "x "}, {"x!", "x!"},
        {"x)", "x)"},   {"x,", "x,"},    {"x'", "x'"},      {"x-", "x-"},  // 0x2D
        {"x\t", "x\t"}, {"x/", "x/."},                                     // 0x2F
        {"x0", "x0."},  {"x:", "x:."},   {"café", "café."},  // a last byte from 0x80 up
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TApplication::WithPeriod(c.message), c.shown) << '"' << c.message << '"';
    }
}

// A window with two edit boxes and a button, shown and active, the focus in
// the second box.
class ErrorDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // Events are processed after showing and activating, so the window is active before the
        // focus is set. The ASSERTs stop the test when the platform did not activate it.
        form_.SetBounds(120, 90, 320, 200);
        first_ = new TEdit(&form_);
        first_->setGeometry(8, 8, 121, 21);
        second_ = new TEdit(&form_);
        second_->setGeometry(8, 40, 121, 21);
        button_ = new TButton(QStringLiteral("enter"), &form_);
        button_->setGeometry(160, 8, 75, 25);
        form_.show();
        form_.activateWindow();
        QCoreApplication::processEvents();
        second_->setFocus();
        ASSERT_EQ(QApplication::activeWindow(), &form_);
        ASSERT_EQ(QApplication::focusWidget(), second_);
    }

    // Lets the platform's activation of the window that the box blocked
    // arrive.
    static void settle() { QCoreApplication::processEvents(); }

    // The edits and button are created with form_ as their parent, so Qt deletes them with it. The
    // raw pointers do not own them.
    TForm form_;
    TEdit* first_ = nullptr;
    TEdit* second_ = nullptr;
    TButton* button_ = nullptr;
};

TEST_F(ErrorDisplay, ShowsAHandlersErrorInAnErrorBoxAndTheProgramGoesOn) {
    int clicks = 0;
    button_->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, button_);
        ++clicks;
        // The error display catches this around the handler, so click() returns normally after the
        // box has been answered.
        throw EConvertError("'abc' is not a valid integer value");
    };
    DialogCapture dialogs;
    dialogs.Press(QStringLiteral("OK"));
    button_->click();

    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const DialogCapture::Seen& box = dialogs.Last();
    EXPECT_EQ(box.caption, Application->Title());
    // The caption is the application's title, and the message gets its period by the WithPeriod
    // rule.
    EXPECT_EQ(box.text, QStringLiteral("'abc' is not a valid integer value."));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(box.applicationModal);
    EXPECT_FALSE(box.owned);
    EXPECT_TRUE(box.closedByAnswer);
    // Centred on the active window's screen.
    EXPECT_LE((box.frame.center() - box.screenArea.center()).manhattanLength(), 2);

    settle();
    // Once the box has closed and activation has settled, the same window and the same edit box
    // have the focus again.
    EXPECT_EQ(QApplication::activeWindow(), &form_);
    EXPECT_EQ(QApplication::focusWidget(), second_);

    // The window is still in business: the next click runs the handler again.
    button_->click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dialogs.Dialogs().size(), 2u);
}

TEST_F(ErrorDisplay, ClosesOnOkEnterOrEsc) {
    button_->OnClick = [](QObject*) { throw EDatabaseError("ADOQuery1: Field 'name' not found"); };
    DialogCapture dialogs;
    // The three answers are used in order, one per box: the first is closed by the OK button, the
    // second by Return and the third by Escape.
    dialogs.Press(QStringLiteral("OK")).Key(Qt::Key_Return).Key(Qt::Key_Escape);
    for (int i = 0; i < 3; ++i) button_->click();
    ASSERT_EQ(dialogs.Dialogs().size(), 3u);
    for (const DialogCapture::Seen& box : dialogs.Dialogs()) {
        EXPECT_TRUE(box.closedByAnswer);
        EXPECT_EQ(box.text, QStringLiteral("ADOQuery1: Field 'name' not found."));
    }
    settle();
    EXPECT_EQ(QApplication::focusWidget(), second_);
}

TEST_F(ErrorDisplay, ShowsEveryKindOfErrorByItsMessage) {
    const struct {
        std::function<void()> raise;
        const char* shown;
    } cases[] = {
        {[] { throw EOleException("no such table: new", 1, "select * from new"); },
         "no such table: new."},
        {[] { throw std::runtime_error("disk full!"); }, "disk full!"},
        {[] { throw Exception(""); }, ""},
        {[] { throw 42; }, "Unknown exception."},
    };
    DialogCapture dialogs;
    for (const auto& c : cases) {
        // `c` is captured by reference, which holds because click() runs the handler synchronously
        // within this iteration.
        button_->OnClick = [&c](QObject*) { c.raise(); };
        button_->click();
        EXPECT_EQ(dialogs.Last().text, QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(dialogs.Dialogs().size(), std::size(cases));
}

TEST_F(ErrorDisplay, CatchesErrorsFromAnyEventThatQtDelivers) {
    // No control's handling stands between this handler and the event loop:
    // only the application's own delivery of the event does.
    QMetaObject::invokeMethod(
        &form_,
        [] {
            throw EDatabaseError("ADOQuery1: Cannot perform this operation on a closed dataset");
        },
        Qt::QueuedConnection);
    bool later = false;
    QMetaObject::invokeMethod(
        &form_, [&later] { later = true; }, Qt::QueuedConnection);
    DialogCapture dialogs;
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Last().text,
              QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset."));
    EXPECT_TRUE(later);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), second_);
}

TEST(ErrorHandlingRoute, ControlsReportToTheHandlingInPlaceAndCannotRunWithoutOne) {
    EXPECT_EQ(ErrorHandling::Installed(), Application);
    TButton button;
    button.OnClick = [](QObject*) { throw EConvertError("'x' is not a valid integer value"); };
    {
        // For this scope the recorder takes the application's place and records messages without
        // the added period. Guarded returns false when its function throws and true otherwise.
        // Leaving the scope puts Application back.
        ErrorRecorder recorder;  // in the application's place
        button.click();
        EXPECT_FALSE(Guarded([] { throw 42; }));
        EXPECT_TRUE(Guarded([] {}));
        EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"'x' is not a valid integer value",
                                                                 "Unknown exception"}));
        EXPECT_EQ(recorder.Caption(), Application->Title());
    }
    EXPECT_EQ(ErrorHandling::Installed(), Application);
    // Without a handling the error would be shown nowhere: the program ends
    // at once, saying why, before the error goes anywhere.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the death child installs no handling, so the parent still has Application for the tests
    // that follow.
    EXPECT_DEATH(
        {
            ErrorHandling::Install(nullptr);
            button.Click();
        },
        "no error handling in place");
}

TEST(TApplicationRun, ShowsTheMainFormAndEndsWithZeroWhenItIsClosed) {
    const Qt::WindowState states[] = {Qt::WindowNoState, Qt::WindowMaximized};
    // The main form shown by Run must keep the state it was given, whether normal or maximized.
    for (const Qt::WindowState state : states) {
        TForm* main = nullptr;
        // CreateForm fills `main`, and with no main form in place the new form becomes the main
        // form.
        Application->CreateForm(main);
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(Application->MainForm(), main);
        main->setWindowState(state);
        // Another window does not keep the program running.
        TForm other;
        other.show();

        bool shown = false;
        Qt::WindowStates shownState;
        // The queued call runs only once Run's event loop has started. It records what Run showed
        // and then closes the main form, which ends Run with 0 even though `other` is still
        // visible.
        QMetaObject::invokeMethod(
            main,
            [&] {
                shown = main->isVisible();
                shownState = main->windowState();
                EXPECT_TRUE(main->close());  // nothing is asked
            },
            Qt::QueuedConnection);
        EXPECT_EQ(Application->Run(), 0);
        EXPECT_TRUE(shown);
        EXPECT_EQ(shownState, Qt::WindowStates(state));
        EXPECT_FALSE(main->isVisible());
        // The application would destroy it at its end; the next form created
        // becomes the main form.
        delete main;
        // Deleting the main form clears MainForm, so the next pass's CreateForm makes its form the
        // main one.
        EXPECT_EQ(Application->MainForm(), nullptr);
    }
}

TEST(TApplicationIcon, IsTheProgramsOwn32By32PictureIn16Colours) {
    const QImage picture(QStringLiteral(":/rowdesk/rowdesk.xpm"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(32, 32));
    EXPECT_LE(picture.colorCount(), 16);
    // An alpha channel means the picture's transparent pixels are kept.
    EXPECT_TRUE(picture.hasAlphaChannel());
    // Every window shows it without setting an icon of its own.
    const TForm form;
    const QImage shown = form.windowIcon().pixmap(32, 32).toImage();
    // Both images are converted to one format, so pixel values are compared rather than the way
    // each image stores them.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              picture.convertToFormat(QImage::Format_ARGB32));
}
