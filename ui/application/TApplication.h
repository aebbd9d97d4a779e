// TApplication: the application object. It owns Qt's application, the forms
// created through it and the program's error handling.
//
// Guarantees:
// - Exactly one exists at a time, reachable through the global `Application`.
// - Title() is fixed at construction from the name the program was started
//   by (StartedAs, then TitleFromPath), so that a link or a copy under
//   another name names the program; the program sets no title of its own.
//   Every message box of the program is captioned with it.
// - No exception crosses Qt's event loop: every event Qt delivers runs inside
//   the application's error handling (Handle, with ShowException as its display;
//   see GuardedApplication::notify). While it exists it is the ErrorHandling
//   in place, the route by which the controls report. Nothing is swallowed:
//   each error is shown, and the loop goes on.
// - Failures before the loop runs (while the forms are created) are the
//   caller's: WithLastChance turns them, by the same Handle, into the
//   last-chance report and exit code 1.
// - Where Qt finds no display to open a window on, construction ends the
//   program with exit code 1 and a line on standard error that says so
//   (PlatformStart), in place of Qt's abort.
// - The program's icon is the application's window icon, so every window
//   shows it without setting one of its own; the widget style is the
//   desktop's.
// - It owns the event loop's ReadingHost (Host()), which the forms hand to
//   their datasets: large results are read on between events, every call
//   of their connections is waited for there, and the forms and their
//   datasets go before the host does.
#pragma once

#include <QPointer>
#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/errors/ErrorHandling.h"
#include "ui/forms/TForm.h"

class EventLoopReadingHost;
class ReadingHost;
class GuardedApplication;

class TApplication : public ErrorHandling {
public:
    // `argc` must outlive the object, as QApplication requires.
    TApplication(int& argc, char** argv);
    // Destroys the forms, newest first, and then Qt's application.
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const QString& Title() const noexcept { return title_; }
    // The file name of `executablePath` without its folder, cut at its first
    // '.', with every character after the first in lower case:
    // "/opt/MY.APP.EXE" gives "My", "/usr/bin/rowdesk" gives "rowdesk".
    static QString TitleFromPath(const QString& executablePath);
    // The running program's file, as the kernel names it (/proc/self/exe).
    static QString ExecutablePath();
    // The name the program was started by: argv[0] as its starter gave it (a
    // link's or a copy's own name, or whatever a wrapper chose), else, when
    // there is none, ExecutablePath().
    static QString StartedAs(int argc, char** argv);

    // Creates a form owned by the application and stores it in `reference`.
    // The first form created becomes the main form. An exception from the
    // form's constructor leaves `reference` alone and propagates.
    template <std::derived_from<TForm> Form>
    void CreateForm(Form*& reference);
    TForm* MainForm() const noexcept { return mainForm_; }

    // The host of the datasets' background reading and of every wait for
    // their connections, for the application's life.
    ReadingHost* Host() const noexcept;

    // Shows the main form and runs the event loop until the main form is
    // closed; returns the loop's exit code, 0 on a normal end. Without a main
    // form it returns 0 at once. The form is shown in the state it asks for
    // (normal, unless maximised or minimised was set on it).
    int Run();

    // The default error display: a message box captioned with the title,
    // showing the error's message by the period rule (WithPeriod), with the
    // error icon and one OK button, modal for the whole program and centred on
    // the active window's screen. Afterwards the window that was active, and
    // the focus within it, come back. A message of more than 3073 characters
    // is shown by its first 2048 and its last 1024, with " … " between.
    void ShowException(const std::exception& error);
    // ErrorHandling: the default error display, and the title as caption.
    void Show(const std::exception& error) override { ShowException(error); }
    QString Caption() const override { return title_; }
    // `message` with a period appended when it is not empty and its last byte
    // is greater than '.' (0x2E); a message ending in '.', ' ', '!', ')', ','
    // or any byte up to 0x2E is kept as it is. UTF-8 bytes from 0x80 up count
    // as greater, so a message ending in a non-ASCII character gets a period.
    static std::string WithPeriod(std::string message);

    // The last-chance report for an error that ends the program:
    //   "Exception <class> in module <file> at <offset>.\n<message>\n"
    // with the error's class name (Exception::ClassName(), or the demangled
    // type of any other std::exception), the file name of the module that
    // raised it and the raise site's offset within that module in at least 8
    // upper-case hexadecimal digits; the message ends with a period unless it
    // already does. An error from outside our tree carries no raise site and
    // is reported at the code that asked for the report.
    static QString LastChanceText(const std::exception& error);
    // Shows the last-chance report in an ownerless box captioned "Application
    // Error" with the error icon and one OK button, and returns once it is
    // closed. Without a Qt application the report goes to the standard error.
    static void ShowLastChanceReport(const std::exception& error);
    // Runs the program's start-up `startUp` (create the forms, then Run) and
    // returns its exit code; if it throws, shows the last-chance report and
    // returns 1 instead. Meant as main()'s return value.
    static int WithLastChance(const std::function<int()>& startUp);

private:
    void adopt(TForm* form);

    ErrorHandling* replaced_ = nullptr;  // the handling in place before this one

    std::unique_ptr<GuardedApplication> qt_;
    QString title_;
    std::unique_ptr<EventLoopReadingHost> readingHost_;
    QPointer<TForm> mainForm_;
    std::vector<QPointer<TForm>> forms_;
};

// The application object, while one exists.
extern TApplication* Application;

template <std::derived_from<TForm> Form>
void TApplication::CreateForm(Form*& reference) {
    auto* form = new Form();
    adopt(form);
    reference = form;
}
