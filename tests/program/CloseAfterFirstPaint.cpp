// CloseAfterFirstPaint: a library that a test preloads (LD_PRELOAD) into a
// built or installed rowdesk to see it start and end on its own, the program
// itself unchanged and reading nothing for it.
//
// Every top-level window is closed, as its close box would close it, right
// after its first paint has been handled; an error box shown before the main
// window is closed the same way, and start-up goes on. For each window closed
// one line goes to standard output, "painted and closed: <object name>", so
// the caller sees which windows showed and in what order.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>

namespace {

// Marks a window whose close is already on its way, so that a later paint
// before the close runs does not ask again.
constexpr const char* kClosing = "rowdeskClosingAfterFirstPaint";

class Closer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || widget->property(kClosing).toBool()) return false;
        widget->setProperty(kClosing, true);
        std::printf("painted and closed: %s\n", qPrintable(widget->objectName()));
        std::fflush(stdout);
        // Queued, so that the paint under way, and those of the children that
        // follow it, finish before the window goes.
        QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
};

void InstallCloser() {
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new Closer(application));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallCloser)
