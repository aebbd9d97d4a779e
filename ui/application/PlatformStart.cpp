// The guard around the start of Qt's window system: a fatal message from Qt
// while it stands becomes one clear line and exit code 1.
#include "ui/application/PlatformStart.h"

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler passOn = nullptr;  // the handler the guard replaced
QString* program = nullptr;         // set while a guard stands

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg || program == nullptr) {
        if (passOn != nullptr) {
            passOn(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        }
        return;
    }
    // Qt would abort after this message; the program ends as the manual says.
    const QString line = PlatformStart::NoDisplayLine(*program) + QLatin1Char('\n');
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

PlatformStart::PlatformStart(const QString& name) {
    program = new QString(name);
    replaced_ = qInstallMessageHandler(&OnStartMessage);
    passOn = replaced_;
}

PlatformStart::~PlatformStart() {
    qInstallMessageHandler(replaced_);
    passOn = nullptr;
    delete program;
    program = nullptr;
}

QString PlatformStart::NoDisplayLine(const QString& name) {
    return name + QStringLiteral(
                      ": the window cannot be made: no display could be opened; start the "
                      "program in a desktop session (Wayland or X11), or with WAYLAND_DISPLAY "
                      "or DISPLAY naming a running one");
}
