// The application object: title, forms, the event loop, the default error
// display and the last-chance report.
#include "ui/application/TApplication.h"

#include "ui/application/EventLoopReadingHost.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <QFileInfo>
#include <QIcon>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "core/Exception.h"
#include "ui/application/GuardedApplication.h"
#include "ui/application/PlatformStart.h"
#include "ui/dialogs/FocusReturn.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/WindowFrame.h"

TApplication* Application = nullptr;

namespace {

// The module that holds a code address, and the address's offset within it.
struct CodeLocation {
    QString module;
    std::uintptr_t offset = 0;
};

CodeLocation Locate(const void* address) {
    CodeLocation location{QFileInfo(TApplication::ExecutablePath()).fileName(), 0};
    Dl_info info{};
    link_map* map = nullptr;
    if (address == nullptr ||
        dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        return location;
    }
    location.offset = reinterpret_cast<std::uintptr_t>(address) -
                      reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    // The main program's link map has no name, and dladdr then reports
    // argv[0], which need not be the file; the executable's own path is.
    const bool mainProgram = map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0';
    if (!mainProgram && info.dli_fname != nullptr) {
        location.module = QFileInfo(QFile::decodeName(info.dli_fname)).fileName();
    }
    return location;
}

QString DemangledName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

// A message as long as a whole edit box's text (an integer of 10 MB digits
// that does not convert) would keep the box laying out its text for minutes;
// such a message is shown by its beginning and its end, which says what went
// wrong.
QString FitForBox(QString text) {
    constexpr qsizetype head = 2048, tail = 1024;
    if (text.size() <= head + tail + 1) return text;
    qsizetype start = head, end = text.size() - tail;
    if (text[start - 1].isHighSurrogate()) --start;
    if (text[end].isLowSurrogate()) ++end;
    return text.left(start) + QStringLiteral(" \u2026 ") + text.mid(end);
}

// The last-chance report's own rule: a period unless one is already there.
std::string EndedWithPeriod(std::string message) {
    if (message.empty() || message.back() != '.') message += '.';
    return message;
}

QString LastChanceCaption() {
    return QStringLiteral("Application Error");
}

// The handling of a failed start-up: the last-chance report.
class LastChanceHandling : public ErrorHandling {
public:
    void Show(const std::exception& error) override { TApplication::ShowLastChanceReport(error); }
    QString Caption() const override { return LastChanceCaption(); }
};

}  // namespace

TApplication::TApplication(int& argc, char** argv) {
    Q_ASSERT_X(Application == nullptr, "TApplication", "only one application object may exist");
    title_ = TitleFromPath(StartedAs(argc, argv));
    {
        // Without a display the program ends here, saying so.
        const PlatformStart start(title_);
        qt_ = std::make_unique<GuardedApplication>(argc, argv, *this);
    }
    Application = this;
    readingHost_ = std::make_unique<EventLoopReadingHost>(title_);
    // The icon lives in this static library; naming its resource makes the
    // linker keep it.
    Q_INIT_RESOURCE(rowdesk);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/rowdesk/rowdesk.xpm")));
    replaced_ = ErrorHandling::Install(this);
}

TApplication::~TApplication() {
    while (!forms_.empty()) {
        delete forms_.back().data();
        forms_.pop_back();
    }
    ErrorHandling::Install(replaced_);
    readingHost_.reset();
    qt_.reset();
    Application = nullptr;
}

ReadingHost* TApplication::Host() const noexcept {
    return readingHost_.get();
}

QString TApplication::TitleFromPath(const QString& executablePath) {
    QString name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    const qsizetype first = name.size() > 1 && name.front().isHighSurrogate() ? 2 : 1;
    if (name.size() > first) name = name.left(first) + name.mid(first).toLower();
    return name;
}

QString TApplication::StartedAs(int argc, char** argv) {
    if (argc > 0 && argv != nullptr && argv[0] != nullptr && argv[0][0] != '\0')
        return QFile::decodeName(argv[0]);
    return ExecutablePath();
}

QString TApplication::ExecutablePath() {
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return target.isEmpty() ? QCoreApplication::applicationFilePath() : target;
}

void TApplication::adopt(TForm* form) {
    forms_.emplace_back(form);
    if (mainForm_ != nullptr) return;
    mainForm_ = form;
    // Closing the main form ends the event loop; nothing is asked.
    QObject::connect(form, &TForm::Closed, qt_.get(), &QCoreApplication::quit);
}

int TApplication::Run() {
    if (mainForm_ == nullptr) return 0;
    // show() keeps a maximised or minimised state already set on the form.
    mainForm_->show();
    return QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
    const FocusReturn comeBack;
    TMessageBox box(
        QMessageBox::Critical, title_, FitForBox(QString::fromUtf8(WithPeriod(error.what()))),
        QMessageBox::Ok,
        comeBack.Window() != nullptr ? comeBack.Window()->screen() : WindowFrame::ActiveScreen());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

std::string TApplication::WithPeriod(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

[[gnu::noinline]] QString TApplication::LastChanceText(const std::exception& error) {
    const void* address = __builtin_return_address(0);
    QString className;
    if (const auto* own = dynamic_cast<const Exception*>(&error)) {
        className = QString::fromUtf8(own->ClassName());
        address = own->Address();
    } else {
        className = DemangledName(typeid(error));
    }
    const CodeLocation location = Locate(address);
    const QString offset = QString::number(location.offset, 16).toUpper().rightJustified(8, u'0');
    // One arg() call substitutes all four at once, so a '%1' inside the
    // message stays as it is.
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4\n")
        .arg(className, location.module, offset, QString::fromUtf8(EndedWithPeriod(error.what())));
}

void TApplication::ShowLastChanceReport(const std::exception& error) {
    const QString text = LastChanceText(error);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        return;
    }
    TMessageBox box(QMessageBox::Critical, LastChanceCaption(), text, QMessageBox::Ok,
                    QGuiApplication::primaryScreen());
    box.setObjectName(QStringLiteral("LastChanceReport"));
    box.exec();
}

int TApplication::WithLastChance(const std::function<int()>& startUp) {
    int exitCode = 1;
    LastChanceHandling lastChance;
    lastChance.Handle([&] { exitCode = startUp(); });
    return exitCode;
}
