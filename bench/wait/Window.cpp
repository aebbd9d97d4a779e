// The window made through the application object and painted once before a
// measurement starts; on its end Form1 names no window and the deletions it
// posted have run.
#include "Window.h"

#include <QApplication>
#include <QEvent>

#include "PaintCounter.h"
#include "ui/application/TApplication.h"

namespace {

void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

}  // namespace

Window::Window() {
    Application->CreateForm(Form1);
    form_ = Form1;
    form_->show();
    PaintCounter paints(form_->DBGrid1->viewport());
    paints.ProcessUntilPainted();
}

Window::~Window() {
    delete form_.data();
    Form1 = nullptr;
    settle();
}
