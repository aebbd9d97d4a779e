// Window: the program's main window, made as the program makes it (the
// application's CreateForm), over the file its settings name; shown and
// painted once made, destroyed with everything it posted for deletion when
// the object goes.
#pragma once

#include <QPointer>

#include "window/Unit1.h"

// The program's window over the file its settings name, shown and painted;
// destroyed when the object goes.
class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    TForm1& operator*() const { return *form_; }
    TForm1* operator->() const { return form_.data(); }

private:
    QPointer<TForm1> form_;
};
