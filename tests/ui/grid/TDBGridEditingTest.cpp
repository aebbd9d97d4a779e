// Editing rows through the grid's keys, checked in the database file through
// a second connection.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <QAccessible>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>

#include "GridEditingFixture.h"
#include "records/RecordCommands.h"
#include "ui/grid/TIndicatorHeader.h"

namespace {

// Typing on a cell opens the editor on the typed text and puts the row into edit. Return moves the
// text into the field only. The file changes only when Down leaves the row.
TEST_F(GridEditing, TypingEditsTheCellAndTheRowIsPostedWhenTheRowChanges) {
    toColumn(1);
    type("xy");
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    EXPECT_EQ(grid_.InplaceEditor()->text(), "xy");
    EXPECT_EQ(grid_.Indicator()->MarkOf(0), TIndicatorHeader::Mark::Editing);
    press(Qt::Key_Return);  // into the field, not posted
    EXPECT_EQ(grid_.InplaceEditor(), nullptr);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "xy");
    // table() reads through the second connection, so "a" shows that nothing has been written yet.
    EXPECT_EQ(table()[0][1], "a");
    press(Qt::Key_Down);
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    // RecNo counts from 1, so the second row is 2.
    EXPECT_EQ(query_.RecNo(), 2);
    EXPECT_EQ(table()[0][1], "xy");
    EXPECT_TRUE(errors().empty());
}

TEST_F(GridEditing, F2OpensTheEditorOnTheFieldsText) {
    toColumn(1);
    press(Qt::Key_F2);
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    // F2 opens the editor on the field's current text, selected, so the typed "x" replaces it.
    EXPECT_EQ(grid_.InplaceEditor()->text(), "a");
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);  // nothing typed yet
    type("x");                                           // replaces the selected text
    press(Qt::Key_Tab);  // to the next column: the text goes into the field
    EXPECT_EQ(query_.FieldByName("name").AsString(), "x");
    // Index 2 is the covert column, to the right of name.
    EXPECT_EQ(grid_.SelectedIndex(), 2);
    EXPECT_EQ(table()[0][1], "a");  // moving between columns posts nothing
    // Tab on the last column wraps to the next row, and that change of row posts.
    press(Qt::Key_Tab);             // past the last column: on to the next row, posting
    EXPECT_EQ(query_.RecNo(), 2);
    EXPECT_EQ(table()[0][1], "x");
}

// Esc works in two steps. The first drops the editor's typing ("9" in covert) but keeps "q", which
// Return already put into the field. The second cancels the whole row, back to "a".
TEST_F(GridEditing, EscFirstUndoesTheTypingThenCancelsTheRow) {
    toColumn(1);
    type("q");
    press(Qt::Key_Return);
    toColumn(2);
    type("9");
    press(Qt::Key_Escape);
    EXPECT_EQ(grid_.InplaceEditor(), nullptr);
    EXPECT_EQ(query_.FieldByName("covert").AsString(), "1");
    EXPECT_EQ(query_.FieldByName("name").AsString(), "q");
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    press(Qt::Key_Escape);
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "a");
    EXPECT_EQ(table()[0][1], "a");
}

// Insert on the second row puts the new row at position 2. Its code, 4, comes after the three
// existing codes, so by code it sorts last in table() even though it was inserted in the middle.
TEST_F(GridEditing, InsertAddsARowBeforeTheCurrentAndPostsIt) {
    press(Qt::Key_Down);
    toColumn(1);
    press(Qt::Key_Insert);
    EXPECT_EQ(query_.State(), TDataSetState::dsInsert);
    EXPECT_EQ(query_.RecNo(), 2);
    EXPECT_EQ(grid_.Indicator()->MarkOf(1), TIndicatorHeader::Mark::Inserting);
    type("new");
    press(Qt::Key_Tab);
    type("7.5");
    // Leaving the row with Up posts it.
    press(Qt::Key_Up);
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table().back(), (std::vector<std::string>{"4", "new", "7.5"}));
    // Row index 1 (0-based) is the inserted row. Its new code shows there without reopening the
    // query.
    EXPECT_EQ(query_.ValueAt(1, 0), Value::Integer(4));  // the new code shows in place
}

TEST_F(GridEditing, EscCancelsANewRowAndItDisappearsFromTheGrid) {
    press(Qt::Key_Down);
    press(Qt::Key_Insert);
    // The inserted row makes four rows in the model.
    ASSERT_EQ(grid_.model()->rowCount(), 4);
    toColumn(1);
    type("n");
    press(Qt::Key_Escape);  // the typing goes, the new row stays
    EXPECT_EQ(query_.State(), TDataSetState::dsInsert);
    EXPECT_EQ(grid_.model()->rowCount(), 4);
    press(Qt::Key_Escape);
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    // Cancelling the new row removes it from the model. The grid goes back to "b", the row that
    // was current before Insert, and its indicator mark returns to Current.
    EXPECT_EQ(grid_.model()->rowCount(), 3);
    EXPECT_EQ(query_.RecNo(), 2);
    EXPECT_EQ(grid_.model()->data(grid_.currentIndex()).toString(), "b");
    EXPECT_EQ(grid_.Indicator()->MarkOf(1), TIndicatorHeader::Mark::Current);
    EXPECT_EQ(table().size(), 3u);
}

TEST_F(GridEditing, DownOnTheLastRowAppendsAndAnUntouchedNewRowIsDroppedOnLeaving) {
    // Ctrl+End goes to the last row. Down past the last row appends a new one.
    press(Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_Down);
    EXPECT_EQ(query_.State(), TDataSetState::dsInsert);
    EXPECT_EQ(query_.RecordCount(), 4);
    press(Qt::Key_Down);  // an untouched new row does not make another
    EXPECT_EQ(query_.RecordCount(), 4);
    // Another window becoming active is not leaving the grid.
    QWidget away;
    away.show();
    QApplication::setActiveWindow(&away);
    QApplication::processEvents();
    EXPECT_EQ(query_.State(), TDataSetState::dsInsert);
    QApplication::setActiveWindow(&window_);
    QApplication::processEvents();
    EXPECT_EQ(query_.RecordCount(), 4);
    EXPECT_TRUE(grid_.hasFocus());
    // The focus moving to the edit box does leave the grid, and the untouched new row is dropped
    // without writing anything.
    other_.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(query_.RecordCount(), 3);
    EXPECT_EQ(table().size(), 3u);
}

TEST_F(GridEditing, AnOpenEditorKeepsItsTextWhileItsRowIsScrolledAway) {
    // Adds 100 rows (103 in all), so the first row can scroll out of view.
    db_.Exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
        "insert into new(name, covert) select 'r' || i, i from n");
    open("select * from new");
    grid_.setFocus();
    toColumn(1);
    type("xy");
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    grid_.RowScrollBar()->setValue(50);
    QApplication::processEvents();
    // Out of view, the editor covers no other row and keeps the focus.
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    // The editor moves above the viewport instead of closing or covering another row. It keeps the
    // focus, so the typed "z" joins the text.
    EXPECT_LT(grid_.InplaceEditor()->geometry().bottom(), 0);
    EXPECT_TRUE(grid_.InplaceEditor()->hasFocus());
    type("z");
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    grid_.RowScrollBar()->setValue(0);
    QApplication::processEvents();
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    // Scrolled back, the editor covers its cell inset by 1 pixel on each side.
    EXPECT_EQ(grid_.InplaceEditor()->geometry(),
              grid_.visualRect(grid_.model()->index(0, 1)).adjusted(1, 1, -1, -1));
    EXPECT_EQ(grid_.InplaceEditor()->text(), "xyz");
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    EXPECT_EQ(table()[0][1], "xyz");
    EXPECT_TRUE(errors().empty());
}

TEST_F(GridEditing, RowsDeletedAndAddedAtTheEndKeepTheWindowFullAndOnTheCurrentRow) {
    // Adds 97 rows, 100 in all, so the last row can be well below the first window of rows.
    db_.Exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 97) "
        "insert into new(name, covert) select 'r' || i, i from n");
    open("select * from new");
    press(Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(query_.RecNo(), 100);
    // The shown window ends on the last row, no model row passes it, and the scroll bar's maximum
    // and value both equal the top. The current model row also maps to RecNo - 1. For example,
    // with 98 rows and 8 visible rows, top is 90 and model row 7 is RecNo 98.
    auto windowIsFullAndShowsTheCurrentRow = [&] {
        const int rows = query_.RecordCount();
        const int top = grid_.GridModel()->Top();
        EXPECT_EQ(top, rows - grid_.VisibleRowCount());
        EXPECT_EQ(top + grid_.model()->rowCount(), rows) << "no row shown past the last";
        EXPECT_EQ(grid_.RowScrollBar()->maximum(), top);
        EXPECT_EQ(grid_.RowScrollBar()->value(), top);
        EXPECT_EQ(top + grid_.currentIndex().row(), query_.RecNo() - 1);
        EXPECT_EQ(grid_.model()->data(grid_.currentIndex()).toString().toStdString(),
                  query_.Fields(grid_.currentIndex().column()).AsString());
    };
    // Each deletion of the last row leaves the new last row current: RecNo goes from 100 to 99,
    // then 98.
    deleteRow();
    deleteRow();
    EXPECT_EQ(query_.RecordCount(), 98);
    EXPECT_EQ(query_.RecNo(), 98);
    windowIsFullAndShowsTheCurrentRow();

    // The appended row keeps the window full and ends it on the new row.
    press(Qt::Key_Down);  // a new row after the last
    ASSERT_EQ(query_.State(), TDataSetState::dsInsert);
    EXPECT_EQ(query_.RecordCount(), 99);
    windowIsFullAndShowsTheCurrentRow();
    EXPECT_EQ(grid_.Indicator()->MarkOf(grid_.currentIndex().row()),
              TIndicatorHeader::Mark::Inserting);
    EXPECT_TRUE(errors().empty());
}

// Leaving the grid moves the editor's text into the field but does not post. The row stays in
// edit, and the file is unchanged.
TEST_F(GridEditing, LeavingTheGridDoesNotPostAChangedRow) {
    toColumn(1);
    type("z");
    other_.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "z");  // the editor's text reached the field
    EXPECT_EQ(table()[0][1], "a");
}

TEST_F(GridEditing, CtrlDelDeletesAfterAskingUnlessCancelled) {
    // Cancel leaves the table as it was. The question's text and caption come from Confirm.
    deleteRow("Cancel");
    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs_.Last().text, "Delete record?");
    EXPECT_EQ(dialogs_.Last().caption, "Confirm");
    EXPECT_EQ(table().size(), 3u);
    // OK deletes the current first row, so "b" becomes first.
    deleteRow("OK");
    EXPECT_EQ(table().size(), 2u);
    EXPECT_EQ(table()[0][1], "b");
    EXPECT_EQ(query_.RecordCount(), 2);
}

// covert takes numbers only. A lone letter opens no editor and starts no edit. Inside "1x2" only
// the x is dropped.
TEST_F(GridEditing, RefusedKeysChangeNothing) {
    toColumn(2);
    type("a");  // not part of a number: a beep, nothing else
    EXPECT_EQ(grid_.InplaceEditor(), nullptr);
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    type("1x2");
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    EXPECT_EQ(grid_.InplaceEditor()->text(), "12");
    // The two Esc presses first drop the typing, then cancel the row.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    // The code column refuses both typing and F2.
    toColumn(0);  // code: filled by the database
    type("5");
    press(Qt::Key_F2);
    EXPECT_EQ(grid_.InplaceEditor(), nullptr);
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GridEditing, TextCellsTakeAtMostTheFieldsSize) {
    toColumn(1);
    // Typing stops at 50 characters; the 10 extra are dropped.
    type(QString(60, 'n'));
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    EXPECT_EQ(grid_.InplaceEditor()->text().size(), 50);
}

TEST_F(GridEditing, TextThatDoesNotConvertIsReportedAndStaysInTheEditor) {
    // Column i is an integer and column f is a double, so each conversion rule can fail.
    db_.Exec("create table k (id integer primary key, i integer, f double)");
    db_.Exec("insert into k(i, f) values (1, 1)");
    grid_.SetColumns({TColumn("id"), TColumn("i"), TColumn("f")});
    open("select * from k");
    // Each case pairs a column with the message expected for the text at the same index in typed.
    const std::pair<int, const char*> cases[] = {
        {1, "'+-' is not a valid integer value for field 'i'"},
        {1,
         "99999999999 is not a valid value for field 'i'. The allowed range is -2147483648 to "
         "2147483647"},
        {2, "'1e' is not a valid floating point value for field 'f'"},
    };
    const char* typed[] = {"+-", "99999999999", "1e"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Clearing the errors each round means the comparison sees only this case's message.
        errors_.Clear();
        toColumn(cases[i].first);
        type(typed[i]);
        press(Qt::Key_Return);
        EXPECT_EQ(errors(), std::vector<std::string>{cases[i].second});
        ASSERT_NE(grid_.InplaceEditor(), nullptr);
        // After a failed conversion the editor stays open with the text exactly as typed, so it
        // can be corrected.
        EXPECT_EQ(grid_.InplaceEditor()->text(), typed[i]);
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
    }
}

TEST_F(GridEditing, ARowChangedElsewhereIsNotOverwritten) {
    toColumn(1);
    type("mine");
    // The second connection changes row 1 after the grid read it.
    db_.Exec("update new set name = 'theirs' where code = 1");
    press(Qt::Key_Down);
    // Posting fails and the other connection's value stays. The grid keeps the row in edit with
    // "mine", so the typing is not lost.
    EXPECT_EQ(errors(), std::vector<std::string>{"Row cannot be located for updating. Some values "
                                                 "may have been changed since it was last read"});
    EXPECT_EQ(table()[0][1], "theirs");
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    EXPECT_EQ(query_.RecNo(), 1);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "mine");
}

TEST_F(GridEditing, ARowDeletedElsewhereCannotBeEditedOrDeletedHere) {
    // The row is deleted through the second connection, so both posting an edit and deleting it
    // here fail, each with its own message.
    db_.Exec("delete from new where code = 1");
    toColumn(1);
    type("gone");
    press(Qt::Key_Down);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0],
              "Row cannot be located for updating. Some values may have been changed since it was "
              "last read");
    press(Qt::Key_Escape);
    deleteRow();
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_EQ(errors()[1],
              "Row cannot be located for deleting. Some values may have been changed since it was "
              "last read");
    // The grid still counts the vanished row.
    EXPECT_EQ(query_.RecordCount(), 3);
}

TEST_F(GridEditing, TheSumRowTakesNoChanges) {
    // An aggregate query gives one sum row. Typing, Insert, Ctrl+Del and Down must all be refused
    // on every column.
    open("select sum(covert)as sims from new");
    for (int column = 0; column < 3; ++column) {
        toColumn(column);
        type("1");
        press(Qt::Key_Insert);
        press(Qt::Key_Delete, Qt::ControlModifier);
        press(Qt::Key_Down);
    }
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(query_.RecordCount(), 1);
    // No delete question is even asked on this row.
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(GridEditing, AnEditLeftUnpostedIsNotWrittenByTheCommands) {
    toColumn(1);
    type("lost");
    // "lost" is in the field but not posted when the command runs.
    press(Qt::Key_Return);
    SelectRecords(query_);
    QApplication::processEvents();
    EXPECT_EQ(table()[0][1], "a");
    // After the command, neither the file nor the field holds the unposted text.
    EXPECT_EQ(query_.FieldByName("name").AsString(), "a");
}

TEST_F(GridEditing, TypingIntoAnEmptyResultStartsANewRow) {
    db_.Exec("delete from new");
    open("select * from new");
    toColumn(1);
    // With no rows, typing starts an insert rather than an edit.
    type("first");
    EXPECT_EQ(query_.State(), TDataSetState::dsInsert);
    press(Qt::Key_Return);
    // Unlike an untouched new row, a row with typing in it is kept when the focus leaves.
    other_.setFocus();  // a touched new row stays when the focus leaves
    QApplication::processEvents();
    EXPECT_EQ(query_.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(table().empty());
    grid_.setFocus();
    // Up posts the new row even though there is no row above.
    press(Qt::Key_Up);  // an arrow key posts the row, even with nowhere to go
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table()[0][1], "first");
}

// What assistive technology finds as the focus: the grid's current cell
// while the grid has the focus, the editor while it is open.
struct Focus {
    // A default Focus, with -1 and no editor name, means nothing in the grid has the focus.
    int row = -1, column = -1;  // the table's focus cell, -1 for none
    QString editor;             // the open editor's name, while it has the focus
    // The defaulted comparison checks all three members; the operator<< below prints them when
    // EXPECT_EQ fails.
    bool operator==(const Focus&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Focus& focus) {
    return out << "cell " << focus.row << "," << focus.column << " editor "
               << focus.editor.toStdString();
}

TEST_F(GridEditing, TheFocusIsOnTheCurrentCellAfterTabAndEveryMoveAndBackFromTheEditor) {
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&grid_);
    // Reads the focus as assistive technology sees it. A reported cell must also be focused and
    // selected. The editor's name counts only while the editor holds the keyboard focus, and then
    // the grid reports no cell.
    const auto focus = [&] {
        Focus now;
        if (QAccessibleInterface* cell = grid->focusChild()) {
            now.row = cell->tableCellInterface()->rowIndex();
            now.column = cell->tableCellInterface()->columnIndex();
            EXPECT_TRUE(cell->state().focused);
            EXPECT_TRUE(cell->state().selected);
        }
        if (grid_.InplaceEditor() != nullptr && grid_.InplaceEditor()->hasFocus())
            now.editor = QAccessible::queryAccessibleInterface(grid_.InplaceEditor())
                             ->text(QAccessible::Name);
        return now;
    };
    other_.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(focus(), Focus{});
    // Shift+Tab from the edit box reaches the grid, and its first cell takes the focus.
    QTest::keyClick(&other_, Qt::Key_Backtab);  // back into the grid
    QApplication::processEvents();
    ASSERT_TRUE(grid_.hasFocus());
    EXPECT_EQ(focus(), (Focus{0, 0, {}}));
    // Each key is followed by the focus it must leave. F2 and Return open the editor, named after
    // its column. Esc and a second Return give the focus back to the cell. Up in the editor moves
    // to the row above. Tab on the last column wraps to the first column of the next row.
    const struct {
        Qt::Key key;
        Focus then;
    } steps[] = {
        {Qt::Key_Down, {1, 0, {}}},     {Qt::Key_Right, {1, 1, {}}},
        {Qt::Key_F2, {-1, -1, "name"}}, {Qt::Key_Escape, {1, 1, {}}},
        {Qt::Key_End, {1, 2, {}}},      {Qt::Key_F2, {-1, -1, "covert"}},
        {Qt::Key_Up, {0, 2, {}}},       {Qt::Key_Tab, {1, 0, {}}},
        {Qt::Key_End, {1, 2, {}}},      {Qt::Key_Return, {-1, -1, "covert"}},
        {Qt::Key_Return, {1, 2, {}}},
    };
    for (const auto& step : steps) {
        press(step.key);
        EXPECT_EQ(focus(), step.then) << QKeySequence(step.key).toString().toStdString();
    }
    // Typing opens the editor, named after its column; Esc gives the focus
    // back to its cell.
    type("7");
    EXPECT_EQ(focus(), (Focus{-1, -1, "covert"}));
    press(Qt::Key_Escape);
    EXPECT_EQ(focus(), (Focus{1, 2, {}}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(GridEditing, CtrlCCopiesTheCurrentCellAndTheEditorKeepsItsOwnClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const struct {
        int row, column;
        QString copied;
    } cells[] = {{0, 1, "a"}, {1, 2, "2"}, {2, 0, "3"}};
    for (const auto& c : cells) {
        // Ctrl+Home goes to the first row, then Down c.row times reaches the row.
        press(Qt::Key_Home, Qt::ControlModifier);
        for (int row = 0; row < c.row; ++row) press(Qt::Key_Down);
        toColumn(c.column);
        // The clipboard is preset, so a Ctrl+C that copied nothing would fail.
        clipboard->setText("before");
        press(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), c.copied);
    }
    // A changed value is copied as the cell shows it.
    toColumn(1);
    type("changed");
    press(Qt::Key_Return);
    // The field holds "changed" but is not posted; Copy takes the value as the cell shows it.
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "changed");
    // In the open editor Ctrl+C and Ctrl+V are the editor's: its selection,
    // and the clipboard at its caret.
    press(Qt::Key_F2);
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    // With the editor open, Ctrl+C copies the editor's own selection, the first 3 characters.
    grid_.InplaceEditor()->setSelection(0, 3);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "cha");
    press(Qt::Key_End);
    // Ctrl+V inserts at the caret, which End moved to the end: "changed" + "cha".
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    EXPECT_EQ(grid_.InplaceEditor()->text(), "changedcha");
    // Closed, the grid copies nothing.
    query_.Close();
    QApplication::processEvents();
    // With the query closed, Ctrl+C must leave "kept" in place.
    clipboard->setText("kept");
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "kept");
    EXPECT_TRUE(errors().empty());
}

TEST_F(GridEditing, CtrlVTypesTheClipboardIntoTheCellByTheRulesOfTyping) {
    const struct {
        const char* what;
        int column;
        QString clipboard;
        // An accepted paste puts the text in the editor; a null string means it is refused.
        QString opened;  // the editor's text; null: refused, nothing changes
    } cases[] = {
        {"a name", 1, "pasted", "pasted"},
        {"the first line of several", 1, "first\r\nsecond\n", "first"},
        {"a number", 2, "12.5", "12.5"},
        {"letters into a number", 2, "12a", {}},
        {"longer than the field", 1, QString(51, 'n'), {}},
        {"as long as the field", 1, QString(50, 'n'), QString(50, 'n')},
        {"the code the database fills", 0, "9", {}},
        {"nothing", 1, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        toColumn(c.column);
        QGuiApplication::clipboard()->setText(c.clipboard);
        press(Qt::Key_V, Qt::ControlModifier);
        // isNull separates a refusal ({}) from an empty editor text.
        if (c.opened.isNull()) {
            EXPECT_EQ(grid_.InplaceEditor(), nullptr);
            EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
            continue;
        }
        ASSERT_NE(grid_.InplaceEditor(), nullptr);
        EXPECT_EQ(grid_.InplaceEditor()->text(), c.opened);
        // A paste counts as typed, so the row goes into edit just as with typing.
        EXPECT_EQ(grid_.InplaceEditor()->EditorState(), TInplaceEdit::State::Typed);
        EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
        // Esc takes it back, the row as it was.
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    }
    // After every case was cancelled, the first row still holds its first values.
    EXPECT_EQ(table()[0], (std::vector<std::string>{"1", "a", "1.0"}));
    // Pasted, then a move: the row is posted as typed text would be.
    toColumn(1);
    QGuiApplication::clipboard()->setText("from the clipboard");
    press(Qt::Key_V, Qt::ControlModifier);
    // Down after a paste posts the row as it would after typing.
    press(Qt::Key_Down);
    EXPECT_EQ(table()[0][1], "from the clipboard");
    EXPECT_EQ(query_.RecNo(), 2);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GridEditing, NoCellThatTakesNoTypingTakesAPaste) {
    QGuiApplication::clipboard()->setText("5");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"the query closed", [&] { query_.Close(); }},
        {"the sum's row", [&] { open("select sum(covert)as sims from new"); }},
        {"a read-only grid", [&] { grid_.ReadOnly = true; }},
    };
    // Each case makes the cells refuse typing, then tries a paste on every column. Afterwards
    // ReadOnly is reset and the query reopened for the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        QApplication::processEvents();
        for (int column = 0; column < 3; ++column) {
            toColumn(column);
            press(Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(grid_.InplaceEditor(), nullptr);
        }
        EXPECT_NE(query_.State(), TDataSetState::dsEdit);
        grid_.ReadOnly = false;
        open("select * from new");
        grid_.setFocus();
    }
    EXPECT_EQ(table()[0], (std::vector<std::string>{"1", "a", "1.0"}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(GridEditing, TheContextMenuOffersCopyAndPasteWhereEachCanAct) {
    // Each way to the menu, and what it offers on the cell it is for.
    const auto menu = [&] { return grid_.ContextMenu(); };
    // Lists the enabled actions of the grid's menu, with the '&' accelerator marks removed.
    const auto offered = [&] {
        QStringList enabled;
        for (QAction* action : menu()->actions())
            if (action->isEnabled()) enabled << action->text().remove('&');
        return enabled;
    };
    const auto close = [&] {
        menu()->close();
        QApplication::processEvents();
    };
    QGuiApplication::clipboard()->setText("menu");
    const struct {
        const char* what;
        std::function<void()> open;
        int row, column;
        QStringList enabled;
    } ways[] = {
        {"a right click on another row",
         [&] {
             // The right click on row 2, column 1 makes that cell current. The event sent after it
             // uses the same local position.
             QTest::mouseClick(grid_.viewport(), Qt::RightButton, Qt::NoModifier,
                               grid_.visualRect(grid_.model()->index(2, 1)).center());
             // Qt makes the press a context menu event on its own platforms;
             // here the test sends the one that follows it.
             QContextMenuEvent event(QContextMenuEvent::Mouse,
                                     grid_.visualRect(grid_.model()->index(2, 1)).center(),
                                     grid_.viewport()->mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(grid_.viewport(), &event);
         },
         2,
         1,
         {"Copy", "Paste"}},
        {"the Menu key on the code",
         [&] {
             // The Menu key on the code column offers only Copy, since code takes no paste.
             toColumn(0);
             press(Qt::Key_Menu);
         },
         2,
         0,
         {"Copy"}},
        {"Shift+F10",
         [&] {
             toColumn(2);
             press(Qt::Key_F10, Qt::ShiftModifier);
         },
         2,
         2,
         {"Copy", "Paste"}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        way.open();
        QApplication::processEvents();
        ASSERT_NE(menu(), nullptr);
        // RecNo counts from 1, hence row + 1.
        EXPECT_EQ(query_.RecNo(), way.row + 1);
        EXPECT_EQ(grid_.SelectedIndex(), way.column);
        EXPECT_EQ(offered(), way.enabled);
        close();
    }
    // F10 alone is not a menu key.
    press(Qt::Key_F10);  // F10 alone is no menu key
    EXPECT_EQ(menu(), nullptr);
    // In the open editor the keys bring the editor's own menu.
    press(Qt::Key_F2);
    // In the editor, Shift+F10 brings the line edit's own popup and not the grid's menu. The
    // grid's menu has only two entries, so more than two actions shows it is the editor's.
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(menu(), nullptr);
    auto* own = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(own, nullptr);
    EXPECT_GT(own->actions().size(), 2);  // undo, cut, copy, paste, ...
    own->close();
    QApplication::processEvents();
    press(Qt::Key_Escape);

    // Paste from the menu types into the cell; Copy copies it.
    toColumn(1);
    press(Qt::Key_Menu);
    ASSERT_NE(menu(), nullptr);
    // Action 1 is Paste and action 0 is Copy, in the order offered() lists them.
    menu()->actions().at(1)->trigger();
    QApplication::processEvents();
    ASSERT_NE(grid_.InplaceEditor(), nullptr);
    EXPECT_EQ(grid_.InplaceEditor()->text(), "menu");
    // Return puts "menu" into the field, and clearing the clipboard leaves Paste with nothing to
    // paste.
    press(Qt::Key_Return);
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_Menu);
    EXPECT_EQ(offered(), QStringList{"Copy"});  // nothing on the clipboard to paste
    menu()->actions().at(0)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "menu");
    close();

    // On the sum's row and closed, nothing can act.
    open("select sum(covert)as sims from new");
    grid_.setFocus();
    // On the sum row the menu still opens, but nothing in it is enabled.
    press(Qt::Key_Menu);
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(offered(), QStringList{});
    close();
    query_.Close();
    QApplication::processEvents();
    // With the query closed, not even the menu opens.
    press(Qt::Key_Menu);  // keys are ignored while closed
    EXPECT_EQ(menu(), nullptr);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GridEditing, TheOpenEditorShowsAFocusFrameInLightAndDarkPalettes) {
    // A default QPalette with the base, text and highlight colours changed gives the dark case.
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    for (const QPalette& palette : {QApplication::palette(), dark}) {
        grid_.setPalette(palette);
        toColumn(1);
        press(Qt::Key_F2);
        TInplaceEdit* editor = grid_.InplaceEditor();
        ASSERT_NE(editor, nullptr);
        // The frame is expected in the editor's active highlight colour.
        const QColor frame = editor->palette().color(QPalette::Active, QPalette::Highlight);
        const QImage shot = editor->grab().toImage();
        const int right = shot.width() - 1, bottom = shot.height() - 1;
        // Checks the midpoint of each of the four edges for the frame colour. Multiplying by the
        // device pixel ratio maps logical points to pixels of the grabbed image.
        for (QPoint edge : {QPoint(0, bottom / 2), QPoint(right, bottom / 2), QPoint(right / 2, 0),
                            QPoint(right / 2, bottom)})
            EXPECT_EQ(shot.pixelColor(edge * shot.devicePixelRatio()), frame)
                << edge.x() << "," << edge.y();
        press(Qt::Key_Escape);
    }
}

}  // namespace
