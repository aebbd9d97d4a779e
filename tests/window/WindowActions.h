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

// Types `text` into the grid's cell (row, column, from 0) as a user who
// clicked it does: the row goes into editing, and nothing is written yet.
inline void TypeIntoGridCell(TForm1& form, int row, int column, const QString& text) {
    form.DBGrid1->setFocus();
    form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(row, column));
    // The first key opens the cell's editor, which takes the rest.
    QTest::keyClicks(form.DBGrid1, text.left(1));
    QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
}

// Down from the row in editing, which posts it.
inline void PostByMovingDown() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QApplication::processEvents();
}

// Ctrl+Del on the grid's row (from 0), which asks first.
inline void DeleteGridRow(TForm1& form, int row) {
    form.DBGrid1->setFocus();
    form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(row, 1));
    QTest::keyClick(form.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::processEvents();
}
