// PlatformStart: the start of Qt's window system for the program, with a
// clear end where there is none to start.
//
// While one exists, a fatal message from Qt (it ends the process: no
// platform plugin could connect to a display, as without a desktop session,
// or with WAYLAND_DISPLAY or DISPLAY naming none) ends the program at once
// with exit code 1 and one line on standard error that says the window
// cannot be made and why, in place of Qt's abort; Qt's own warnings before
// it, which name what it tried, pass as they are. No exception can carry
// this: it comes from inside Qt's constructor, where none may unwind.
// Exactly one may exist at a time; it puts the message handler it replaced
// back when it goes.
#pragma once

#include <QString>
#include <QtGlobal>

class PlatformStart {
public:
    // `program` names the program at the start of the line.
    explicit PlatformStart(const QString& program);
    ~PlatformStart();
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;

    // The line said on standard error before the program ends.
    static QString NoDisplayLine(const QString& program);

private:
    QtMessageHandler replaced_;
};
