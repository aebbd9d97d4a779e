// GridEditing: a grid over a real query on a real SQLite file of three rows
// ('a', 1), ('b', 2), ('c', 3), in a shown and active window beside an edit
// box and a button, the grid holding the focus on the first row. Errors the
// grid reports are recorded (errors()), and the dialogs it shows are
// answered (dialogs_; Esc unless a test queues another answer).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "DialogCapture.h"
#include "ErrorRecorder.h"
#include "TempDatabase.h"
#include "core/FormatSettings.h"
#include "data/dataset/TADOQuery.h"
#include "data/dataset/TDataSource.h"
#include "ui/application/TApplication.h"
#include "ui/forms/TButton.h"
#include "ui/grid/TDBGrid.h"
#include "ui/grid/TDBGridModel.h"

class GridEditing : public testing::Test {
protected:
    GridEditing() {
        saved_ = DefaultFormatSettings();
        DefaultFormatSettings() = FormatSettings{};
        db_.Exec("insert into new(name, covert) values ('a', 1), ('b', 2), ('c', 3)");
        // Large results read on between events, as in the program's window.
        query_.SetReadingHost(Application->Host());
        query_.SetConnectionString(db_.ConnectionString());
        source_.SetDataSet(&query_);
        grid_.SetColumns({TColumn("code"), TColumn("name"), TColumn("covert")});
        grid_.SetDataSource(&source_);
        grid_.resize(473, 185);
        other_.move(0, 200);
        button_.move(200, 200);
        button_.OnClick = [this](QObject*) { ++clicks_; };
        window_.resize(500, 300);
        grid_.setParent(&window_);
        other_.setParent(&window_);
        button_.setParent(&window_);
        window_.show();
        QApplication::setActiveWindow(&window_);
        open("select * from new");
        grid_.setFocus();
        QApplication::processEvents();
    }
    ~GridEditing() override { DefaultFormatSettings() = saved_; }

    void open(const std::string& sql) {
        query_.Close();
        query_.SQL().Clear();
        query_.SQL().Add(sql);
        query_.Open();
        QApplication::processEvents();
    }
    // Makes column `column` of the current row the current cell.
    void toColumn(int column) {
        grid_.setCurrentIndex(
            grid_.model()->index(std::max(grid_.GridModel()->CurrentRow(), 0), column));
    }
    QWidget* target() {
        return grid_.InplaceEditor() != nullptr ? static_cast<QWidget*>(grid_.InplaceEditor())
                                                : &grid_;
    }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(target(), c.toLatin1());
        QApplication::processEvents();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target(), key, modifiers);
        QApplication::processEvents();
    }
    // A click on the cell of model row `row` and `column`.
    void clickCell(int row, int column) {
        QTest::mouseClick(grid_.viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid_.visualRect(grid_.model()->index(row, column)).center());
        QApplication::processEvents();
    }
    // Ctrl+Del, answering the question with the button `answer`.
    void deleteRow(const char* answer = "OK") {
        dialogs_.Press(answer);
        press(Qt::Key_Delete, Qt::ControlModifier);
    }
    const std::vector<std::string>& errors() const { return errors_.Messages(); }
    std::vector<std::vector<std::string>> table() {
        return db_.Rows("select code, name, covert from new order by code");
    }

    TempDatabase db_;
    TADOQuery query_;
    TDataSource source_;
    QWidget window_;
    TDBGrid grid_;
    QLineEdit other_;
    TButton button_{QStringLiteral("button")};
    int clicks_ = 0;  // of button_
    // Errors the grid raises are recorded instead of shown, and the
    // question before deleting is answered.
    ErrorRecorder errors_;
    DialogCapture dialogs_;
    FormatSettings saved_;
};
