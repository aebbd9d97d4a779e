// WindowActions: what the window tests do to the main window as a user
// would, each step followed by the events it causes, so that the window has
// settled before the test looks at it.
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>

#include "window/Unit1.h"

// A new main window, built from its stored definition and shown.
inline std::unique_ptr<TForm1> ShowNewWindow() {
    auto form = std::make_unique<TForm1>();
    form->show();
    QApplication::processEvents();
    return form;
}

inline void Click(TButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
}
