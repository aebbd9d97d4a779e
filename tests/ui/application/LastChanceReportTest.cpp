// The last-chance report: what ends the program when the window cannot be
// created.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <cstdint>
#include <stdexcept>

#include "DialogCapture.h"
#include "core/EConvertError.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EOleException.h"
#include "ui/application/TApplication.h"
#include "ui/forms/TForm.h"

namespace {

// A window whose construction opens its query outside any error handling,
// over a provider the program does not have: it really cannot be created.
class WindowWithoutItsProvider : public TForm {
public:
    // Open() throws from the constructor body, so the form is never fully built, and whatever
    // called CreateForm receives the exception.
    WindowWithoutItsProvider() {
        // The provider named here is neither SQLite nor PostgreSQL, which are the only ones the
        // program has, so opening fails as the last test below expects.
        query_.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=db1.mdb");
        query_.SQL().Add("select * from new");
        query_.Open();
    }

private:
    TADOQuery query_{"ADOQuery1"};
};

// The report for `error`, raised here and caught as any std::exception.
template <class Error>
QString ReportFor(const Error& error) {
    try {
        // The copy is caught only through std::exception, so LastChanceText must find the dynamic
        // type by itself. For example, a std::runtime_error has to be reported as
        // "std::runtime_error".
        throw error;
    } catch (const std::exception& caught) {
        return TApplication::LastChanceText(caught);
    }
}

}  // namespace

TEST(LastChanceReport, NamesTheClassTheModuleAndTheOffsetOfTheRaiseSite) {
    QString text;
    const void* raisedAt = nullptr;
    try {
        throw EOleException("message", 1);
    } catch (const Exception& error) {
        text = TApplication::LastChanceText(error);
        raisedAt = error.Address();
    }
    // The report has the form: class name, module, an eight-digit upper-case hexadecimal offset,
    // then the message with a period added, and a final newline.
    const QRegularExpression shape(QStringLiteral(
        "^Exception EOleException in module (\\S+) at ([0-9A-F]{8})\\.\\nmessage\\.\\n$"));
    const QRegularExpressionMatch match = shape.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    // The module is the test program itself, reported by its file name.
    EXPECT_EQ(match.captured(1), QStringLiteral("ui_tests"));

    // The offset is the raise site's distance from the start of this program.
    Dl_info module{};
    ASSERT_NE(raisedAt, nullptr);
    // dladdr finds the loaded object that contains the raise site and that object's base address.
    // The offset is the address minus the base: a site at base + 0x1A2B3C is shown as 001A2B3C.
    ASSERT_NE(dladdr(raisedAt, &module), 0);
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(raisedAt) -
                                  reinterpret_cast<std::uintptr_t>(module.dli_fbase);
    EXPECT_EQ(match.captured(2).toULongLong(nullptr, 16), offset);
    // A raise site inside the program lies within the size of its file.
    EXPECT_LT(offset,
              static_cast<std::uintptr_t>(QFileInfo(TApplication::ExecutablePath()).size()));
}

TEST(LastChanceReport, RecordsWhereEachErrorWasRaised) {
    const Exception here("one");
    const Exception there("two");
    EXPECT_NE(here.Address(), nullptr);
    // The site is recorded when an Exception is constructed, so two constructions at different
    // places give different addresses.
    EXPECT_NE(here.Address(), there.Address());
    const Exception copy = here;  // a thrown copy keeps the original site
    EXPECT_EQ(copy.Address(), here.Address());
}

TEST(LastChanceReport, NamesAnErrorFromOutsideOurTreeByItsType) {
    const QString text = ReportFor(std::runtime_error("boom"));
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                "^Exception std::runtime_error in module ui_tests at [0-9A-F]{8}\\.\\nboom\\.\\n$"))
            .match(text)
            .hasMatch())
        << text.toStdString();
}

// Unlike the error box's WithPeriod rule, the report adds a period after anything but a final
// period. That covers "!" and an empty message, which shows as a lone ".".
TEST(LastChanceReport, EndsTheMessageWithAPeriodUnlessItHasOne) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Error creating object.  Please verify", "Error creating object.  Please verify."},
        {"done.", "done."},
        {"wow!", "wow!."},
        {"'%1' is not a valid integer value", "'%1' is not a valid integer value."},
        {"", "."},
    };
    for (const auto& c : cases) {
        const QString text = ReportFor(EConvertError(c.message));
        EXPECT_TRUE(
            text.startsWith(QStringLiteral("Exception EConvertError in module ui_tests at ")))
            << text.toStdString();
        // The first line ends with ".\n" after the offset, and the message line follows it with
        // its own newline.
        EXPECT_TRUE(text.endsWith(QStringLiteral(".\n") + QString::fromUtf8(c.shown) + u'\n'))
            << text.toStdString();
    }
}

TEST(LastChanceReport, IsShownInAnOwnerlessErrorBox) {
    const EOleException error(
        "Error creating object.  Please verify that the Microsoft Data Access Components 2.1 (or "
        "later) have been properly installed",
        0);
    // The answer is arranged before the box appears, because the box is modal and
    // ShowLastChanceReport returns only once it is closed.
    DialogCapture dialogs;
    dialogs.Press(QStringLiteral("OK"));
    TApplication::ShowLastChanceReport(error);

    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const DialogCapture::Seen& box = dialogs.Last();
    EXPECT_EQ(box.caption, QStringLiteral("Application Error"));
    EXPECT_EQ(box.text, TApplication::LastChanceText(error));
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("properly installed.\n")));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    // The box has no owner, as no window may exist when start-up has failed.
    EXPECT_FALSE(box.owned);
    EXPECT_TRUE(box.applicationModal);
    EXPECT_TRUE(box.closedByAnswer);
}

// A start-up that returns passes its value through as the exit code without any box. Anything
// thrown, including a std::bad_alloc that is no Exception, gives exit code 1 and exactly one
// report.
TEST(LastChanceReport, TurnsAFailedStartUpIntoExitCodeOne) {
    const struct {
        std::function<int()> startUp;
        int exitCode;
        std::size_t reports;
    } cases[] = {
        {[]() -> int { throw EOleException("unable to open database file", 14); }, 1, 1},
        {[]() -> int { throw std::bad_alloc(); }, 1, 1},
        {[] { return 0; }, 0, 0},
        {[] { return 3; }, 3, 0},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh capture, so its count of boxes starts at zero.
        DialogCapture dialogs;
        EXPECT_EQ(TApplication::WithLastChance(c.startUp), c.exitCode);
        ASSERT_EQ(dialogs.Dialogs().size(), c.reports);
        if (c.reports > 0) {
            EXPECT_EQ(dialogs.Last().caption, QStringLiteral("Application Error"));
        }
    }
}

TEST(LastChanceReport, EndsAStartUpWhoseWindowCannotBeCreated) {
    DialogCapture dialogs;
    dialogs.Press(QStringLiteral("OK"));
    WindowWithoutItsProvider* window = nullptr;
    const int exitCode = TApplication::WithLastChance([&window] {
        // CreateForm's constructor call throws, so `window` is never assigned and Run is never
        // reached.
        Application->CreateForm(window);
        return Application->Run();
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Last().caption, QStringLiteral("Application Error"));
    const QString text = dialogs.Last().text;
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^Exception EOleException in module ui_tests at [0-9A-F]{8}\\.\\n"
                           "Provider 'Microsoft\\.Jet\\.OLEDB\\.4\\.0' is not available: "
                           "the providers are SQLite and PostgreSQL\\.\\n$"))
            .match(text)
            .hasMatch())
        << text.toStdString();
}
