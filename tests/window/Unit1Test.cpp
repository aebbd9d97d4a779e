// The main window as a user meets it: start-up on a database and without
// one, each button through a real click, the layout, the tab order and what
// screen readers are told. The window's settings in this test program name a
// database of the tests' own (ConfiguredStore), which each test makes afresh;
// the same tests run on each provider.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include "ConfiguredStore.h"
#include "DialogCapture.h"
#include "WindowActions.h"
#include "ui/application/TApplication.h"
#include "ui/grid/TDBGridModel.h"
#include "window/Unit1.h"

namespace {

// Fixture shared by every test below: each test gets a fresh ConfiguredStore, a DialogCapture that
// records each box the window shows, and a window the test makes itself, so nothing carries over
// between tests.
class WindowTest : public testing::Test {
protected:
    // Members are destroyed in reverse declaration order, which would take dialogs_ down before
    // form_; resetting form_ here destroys the window while dialogs_ and store_ still exist.
    ~WindowTest() override { form_.reset(); }

    // Makes the configured database with `rows` sample rows.
    void makeDatabase(int rows) { store_.Make(rows); }
    // ShowNewWindow builds the window, shows it and processes the events that follows, so the
    // start-up query has run and any start-up error box has been captured.
    void createWindow() { form_ = ShowNewWindow(); }
    // Click sends a real left mouse click and then processes events, so the button's handler and
    // any box it shows are done before the test checks.
    void click(TButton* button) { Click(button); }
    // Clearing first makes the typed text replace what the box held; keyClicks sends real key
    // events, so the edit sees typing rather than a set text.
    void typeInto(TEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Reads what the grid displays, as a string, at (row, column) counted from 0; an empty model
    // index yields an empty string.
    QString cell(int row, int column) const {
        auto* model = form_->DBGrid1->model();
        return model->data(model->index(row, column)).toString();
    }
    // Error and message boxes are expected to carry the application's title as their caption.
    QString title() const { return Application->Title(); }

    // The database named in the window's settings; it does not exist until makeDatabase is called.
    ConfiguredStore store_;
    std::unique_ptr<TForm1> form_;
    // Collects every dialog shown while the test runs, in order; Last() is the newest.
    DialogCapture dialogs_;
};

// The sample rows are named "row 1", "row 2" and so on, so with three rows the name column (1) of
// row index 2 reads "row 3".
TEST_F(WindowTest, StartsWithEveryRowInTheGrid) {
    makeDatabase(3);
    createWindow();
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    EXPECT_TRUE(form_->ADOQuery1->Active());
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 3);
    EXPECT_EQ(cell(2, 1), "row 3");
    // The stored query text ends with a CR LF line break.
    EXPECT_EQ(form_->ADOQuery1->SQL().Text(), "select * from new\r\n");
    for (TEdit* edit : {form_->Edit1, form_->Edit2, form_->Edit3}) EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(form_->windowTitle(), "Form1");
}

// Start-up reads only a first batch of rows; the rest arrive in slices that run between events.
TEST_F(WindowTest, ALargeTableOpensWithItsFirstRowsAndTheRestIsReadBetweenEvents) {
    // More rows than either provider's first batch holds.
    constexpr int kRows = 20'000;
    makeDatabase(kRows);
    // Built without ShowNewWindow, so no events have been processed yet and only the first batch
    // can have been read.
    form_ = std::make_unique<TForm1>();
    ASSERT_TRUE(form_->ADOQuery1->Active());
    EXPECT_FALSE(form_->ADOQuery1->AllRowsRead());
    // Each round lets background reading run; the cap of 1,000,000 rounds turns a reader that
    // never finishes into a failure instead of a hang.
    for (int round = 0; round < 1'000'000 && !form_->ADOQuery1->AllRowsRead(); ++round)
        QApplication::processEvents();
    EXPECT_TRUE(form_->ADOQuery1->AllRowsRead());
    EXPECT_EQ(form_->ADOQuery1->RecordCount(), kRows);
}

TEST_F(WindowTest, FurtherColumnsOfTheTableStayOutOfTheGrid) {
    makeDatabase(2);
    // A fourth column in the table: the query sees four fields while the grid keeps its three
    // named columns.
    store_.Exec("alter table new add column note varchar(20) default 'further'");
    createWindow();
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    EXPECT_EQ(form_->ADOQuery1->FieldCount(), 4);
    auto* model = form_->DBGrid1->model();
    ASSERT_EQ(model->columnCount(), 3);
    for (int column = 0; column < 3; ++column) {
        // The grid's headers stay code, name, covert in that order; note is not among them.
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(),
                  QStringList({"code", "name", "covert"})[column]);
    }
    EXPECT_EQ(cell(1, 1), "row 2");
}

// No makeDatabase call, so the configured database is missing and start-up must show exactly one
// critical error box.
TEST_F(WindowTest, WithoutTheDatabaseFileTheErrorComesFirstThenAnEmptyGrid) {
    createWindow();
    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    const DialogCapture::Seen error = dialogs_.Last();  // a copy: later dialogs grow the list
    EXPECT_EQ(error.caption, title());
    // The box's text is the store's missing-file message with a full stop added.
    EXPECT_EQ(error.text, QString::fromStdString(store_.MissingError() + "."));
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.buttons, QStringList{"OK"});
    EXPECT_FALSE(store_.Exists());
    EXPECT_FALSE(form_->ADOQuery1->Active());
    // A closed query still gives the grid one blank row, not zero rows.
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "");

    // The closed grid ignores keys; Tab takes the focus on to the next control.
    form_->DBGrid1->setFocus();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_A, Qt::Key_F2, Qt::Key_Insert})
        QTest::keyClick(form_->DBGrid1, key);
    EXPECT_EQ(dialogs_.Dialogs().size(), 1u);
    // Tab leaves the grid forward to Button1 and Ctrl+Shift+Tab backward to Edit2, the grid's
    // neighbours in the tab order checked further down.
    QTest::keyClick(form_->DBGrid1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form_->Button1);
    form_->DBGrid1->setFocus();
    QTest::keyClick(form_->DBGrid1, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form_->Edit2);

    typeInto(form_->Edit3, "1");
    // Enter fails on the closed query with a second box, and the query stays closed.
    click(form_->Button3);  // enter on the closed query
    ASSERT_EQ(dialogs_.Dialogs().size(), 2u);
    EXPECT_EQ(dialogs_.Last().text,
              "ADOQuery1: Cannot perform this operation on a closed dataset.");
    // Select reopens the query; with the file still missing it shows the same start-up error text
    // again.
    click(form_->Button2);  // select tries again
    ASSERT_EQ(dialogs_.Dialogs().size(), 3u);
    EXPECT_EQ(dialogs_.Last().text, error.text);
    // Once the database exists, the same select succeeds silently and lists both rows.
    makeDatabase(2);
    click(form_->Button2);
    EXPECT_EQ(dialogs_.Dialogs().size(), 3u);
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 2);
}

TEST_F(WindowTest, TheButtonsRunTheirCommandsOnTheEditBoxes) {
    // Zero rows, so every row selected later comes from the two inserts.
    makeDatabase(0);
    createWindow();
    // The apostrophe must survive the insert intact, as cell(0, 1) later shows.
    typeInto(form_->Edit1, "it's");
    typeInto(form_->Edit2, "1.5");
    click(form_->Button1);  // insert
    // Insert leaves the query closed, and the grid shows its single blank row until the next
    // select.
    EXPECT_FALSE(form_->ADOQuery1->Active());
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), "");
    typeInto(form_->Edit1, "two");
    typeInto(form_->Edit2, "2");
    click(form_->Button1);
    EXPECT_TRUE(dialogs_.Dialogs().empty());

    typeInto(form_->Edit3, "1");
    // The query is still closed after the inserts, so Enter fails until Select reopens it.
    click(form_->Button3);  // enter on a closed query
    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs_.Last().text,
              "ADOQuery1: Cannot perform this operation on a closed dataset.");

    click(form_->Button2);  // select
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 2);
    // Rows come back in insert order: "it's" first, then "two".
    EXPECT_EQ(cell(0, 1), "it's");
    click(form_->Button3);  // enter 1
    EXPECT_EQ(form_->Edit1->Text(), "it's");
    EXPECT_EQ(form_->Edit2->Text(), "1.5");
    // A leading space is accepted: " 2" loads the second row and moves the grid's current row to
    // index 1.
    typeInto(form_->Edit3, " 2");
    click(form_->Button3);
    EXPECT_EQ(form_->Edit1->Text(), "two");
    EXPECT_EQ(form_->DBGrid1->currentIndex().row(), 1);

    typeInto(form_->Edit3, "abc");
    click(form_->Button3);
    // A number box that is not an integer raises a box quoting the text.
    EXPECT_EQ(dialogs_.Last().text, "'abc' is not a valid integer value.");

    // The next box is answered with Return, which the closedByAnswer check below confirms.
    dialogs_.Key(Qt::Key_Return);
    click(form_->Button4);  // sum of covert
    const DialogCapture::Seen sum = dialogs_.Last();
    // The two covert values typed were 1.5 and 2, so the sum is 3.5.
    EXPECT_EQ(sum.text, "3.5");
    EXPECT_EQ(sum.caption, title());
    EXPECT_EQ(sum.icon, QMessageBox::NoIcon);
    EXPECT_EQ(sum.buttons, QStringList{"OK"});
    EXPECT_TRUE(sum.closedByAnswer);
    // After the sum the query is open again, but on a result the grid shows as one blank row.
    EXPECT_TRUE(form_->ADOQuery1->Active());
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "");

    typeInto(form_->Edit3, "1");
    click(form_->Button3);  // enter after sum
    // The query now holds the sum's result, which has no name field, so Enter fails and Edit1
    // keeps "two".
    EXPECT_EQ(dialogs_.Last().text, "ADOQuery1: Field 'name' not found.");
    EXPECT_EQ(form_->Edit1->Text(), "two");
}

TEST_F(WindowTest, LayoutAsStored) {
    makeDatabase(0);
    createWindow();
    struct Expected {
        QWidget* widget;
        QRect bounds;
        QString caption;
    };
    // Bounds are left, top, width and height in pixels, as stored for each control.
    const Expected controls[] = {
        {form_->Label1, {400, 72, 26, 13}, "name"},
        {form_->Label2, {192, 80, 36, 13}, "convert"},
        {form_->Label3, {400, 176, 68, 13}, "number record"},
        {form_->Edit1, {264, 72, 121, 21}, ""},
        {form_->Edit2, {64, 72, 121, 21}, ""},
        {form_->DBGrid1, {8, 256, 473, 185}, ""},
        {form_->Button1, {400, 16, 75, 25}, "insert"},
        {form_->Button2, {400, 112, 75, 25}, "select "},
        {form_->Button3, {400, 208, 75, 25}, "enter"},
        {form_->Edit3, {336, 176, 49, 21}, ""},
        {form_->Button4, {80, 160, 123, 25}, "sum of covert"},
    };
    for (const auto& control : controls) {
        const QString name = control.widget->objectName();
        // Labels are sized to their captions in the current font, so only their corner is fixed;
        // their size must equal their size hint.
        if (auto* label = qobject_cast<QLabel*>(control.widget)) {
            // Labels fit their captions in the font at hand: their corner is stored.
            EXPECT_EQ(label->pos(), control.bounds.topLeft()) << name.toStdString();
            EXPECT_EQ(label->text(), control.caption);
            EXPECT_EQ(label->size(), label->sizeHint()) << name.toStdString();
        } else {
            // Every other control must match its stored bounds exactly.
            EXPECT_EQ(control.widget->geometry(), control.bounds) << name.toStdString();
        }
        // Button captions are compared as stored, the trailing space of "select " included.
        if (auto* button = qobject_cast<QPushButton*>(control.widget)) {
            EXPECT_EQ(button->text(), control.caption);
        }
    }
    // The window's own position and size, as stored.
    EXPECT_EQ(form_->Left(), 192);
    EXPECT_EQ(form_->Top(), 112);
    EXPECT_EQ(form_->Width(), 503);
    EXPECT_EQ(form_->Height(), 483);
    // The grid's header font is fixed at 11 pixels.
    EXPECT_EQ(form_->DBGrid1->horizontalHeader()->font().pixelSize(), 11);
}

TEST_F(WindowTest, TabVisitsTheControlsInTheStoredOrder) {
    makeDatabase(0);
    createWindow();
    std::vector<QWidget*> order;
    // Walks the focus chain from Edit1 and keeps only visible widgets that take focus by Tab.
    QWidget* widget = form_->Edit1;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible()) order.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form_->Edit1 && order.size() < 20);
    EXPECT_EQ(order, (std::vector<QWidget*>{form_->Edit1, form_->Edit2, form_->DBGrid1,
                                            form_->Button1, form_->Button2, form_->Button3,
                                            form_->Edit3, form_->Button4}));
}

// Two rows, so the last row has code 2 and its name is "row 2" until something writes it.
TEST_F(WindowTest, CtrlTabTakesTheFocusOutOfAGridThatHoldsRows) {
    makeDatabase(2);
    const struct {
        const char* what;
        Qt::KeyboardModifiers modifiers;
        QString typed;  // into the current cell of the last row, before the key
        int column;
        bool leaves;
    } cases[] = {
        {"Ctrl+Tab on the last cell, where Tab stays", Qt::ControlModifier, "", 2, true},
        {"Ctrl+Shift+Tab", Qt::ControlModifier | Qt::ShiftModifier, "", 0, true},
        {"Ctrl+Tab from an open editor", Qt::ControlModifier, "changed", 1, true},
        {"Ctrl+Tab with text the field refuses", Qt::ControlModifier, "1e", 2, false},
    };
    // Each case makes a new window; assigning to form_ destroys the previous one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        createWindow();
        // The keys go to the focus widget, which the window has once the
        // platform has activated it; a loaded machine may do so only after
        // the first round of events, and a window made before it may hold
        // the activation until then.
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        TDBGrid* grid = form_->DBGrid1;
        grid->setFocus();
        // Ctrl+End goes to the last row; the next line keeps that row and picks the case's column.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), c.column));
        // Boxes seen so far, so that each case counts only its own.
        const std::size_t errors = dialogs_.Dialogs().size();
        if (c.typed.isEmpty()) {
            // Only the cases without typing use this; plain Tab moves between cells and keeps the
            // focus in the grid, even from the last cell.
            QTest::keyClick(grid, Qt::Key_Tab);  // Tab keeps moving through the cells
            EXPECT_EQ(QApplication::focusWidget(), grid);
        } else {
            // The first character opens the cell's editor, which then holds the focus, so the rest
            // is typed into it.
            QTest::keyClicks(grid, c.typed.left(1));  // opens the editor, which takes the rest
            ASSERT_NE(grid->InplaceEditor(), nullptr);
            QTest::keyClicks(grid->InplaceEditor(), c.typed.mid(1));
        }
        // The key goes to whatever holds the focus: the grid itself or its open editor.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, c.modifiers);
        QApplication::processEvents();
        // Ctrl+Shift+Tab must reach Edit2 and Ctrl+Tab Button1, the grid's neighbours in the tab
        // order.
        QWidget* next = (c.modifiers & Qt::ShiftModifier) ? static_cast<QWidget*>(form_->Edit2)
                                                          : form_->Button1;
        // "1e" in covert (column 2) is refused: the focus stays in the editor and one error box
        // appears.
        if (c.leaves) {
            EXPECT_EQ(QApplication::focusWidget(), next);
            EXPECT_EQ(grid->InplaceEditor(), nullptr);
            EXPECT_EQ(dialogs_.Dialogs().size(), errors);
        } else {
            EXPECT_EQ(QApplication::focusWidget(), grid->InplaceEditor());
            EXPECT_EQ(dialogs_.Dialogs().size(), errors + 1);
        }
        if (!c.typed.isEmpty() && c.leaves) {
            // The text is in the field; the row is not written by leaving.
            EXPECT_EQ(form_->ADOQuery1->FieldByName("name").AsString(), c.typed.toStdString());
            EXPECT_EQ(form_->ADOQuery1->State(), TDataSetState::dsEdit);
            EXPECT_EQ(store_.Cell("select name from new where code = 2"), "row 2");
        }
    }
}

TEST_F(WindowTest, ScreenReadersKnowEachControlAndWhatEachButtonDoes) {
    makeDatabase(2);
    createWindow();
    // Returns the accessible text of the given kind for a widget; the tests expect every widget
    // queried to have an interface.
    auto text = [](QObject* object, QAccessible::Text kind) {
        return QAccessible::queryAccessibleInterface(object)->text(kind);
    };
    // Each edit box is named after the label beside it.
    EXPECT_EQ(text(form_->Edit1, QAccessible::Name), "name");
    EXPECT_EQ(text(form_->Edit2, QAccessible::Name), "convert");
    EXPECT_EQ(text(form_->Edit3, QAccessible::Name), "number record");
    const struct {
        TButton* button;
        const char* name;
        const char* description;
    } buttons[] = {
        {form_->Button1, "insert",
         "Adds a row to the table with the name and convert boxes as its name and covert; the "
         "grid is emptied until the next select."},
        {form_->Button2, "select ", "Lists every row of the table in the grid."},
        {form_->Button3, "enter",
         "Loads the row whose number is in the number record box into the name and convert "
         "boxes."},
        {form_->Button4, "sum of covert", "Shows the sum of the covert of every row in a message."},
    };
    // A button's accessible name is its caption; its description says what the button does.
    for (const auto& b : buttons) {
        EXPECT_EQ(text(b.button, QAccessible::Name), b.name);
        EXPECT_EQ(text(b.button, QAccessible::Description), b.description) << b.name;
    }
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(form_->DBGrid1);
    ASSERT_NE(grid, nullptr);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    // The table interface exposes the three grid columns and the two rows; cell (1, 1) is the
    // second row's name.
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->cellAt(1, 1)->text(QAccessible::Name), "row 2");
    EXPECT_EQ(table->columnDescription(1), "name");
}

TEST_F(WindowTest, AssistiveTechnologyHearsAWindowANamedGridAndEachCellByItsText) {
    makeDatabase(2);
    createWindow();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
    // The window must be announced as a window, with its title as its name.
    EXPECT_EQ(window->role(), QAccessible::Window);  // a frame, not a filler
    EXPECT_EQ(window->text(QAccessible::Name), "Form1");
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(form_->DBGrid1);
    EXPECT_EQ(grid->role(), QAccessible::Table);
    EXPECT_EQ(grid->text(QAccessible::Name), "records");
    EXPECT_EQ(grid->text(QAccessible::Description),
              "The rows of the table new, one record a row, with its code, name and covert. Tab "
              "moves through the cells, Ctrl+Tab leaves the grid.");

    // A cell is named by its text; a reader that follows the headers finds
    // its column and its row there.
    auto read = [&](int row, int column) {
        // Collects what a reader hears for one cell: its text, then its column header names, then
        // its row header names.
        QAccessibleInterface* cell = grid->tableInterface()->cellAt(row, column);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        QStringList heard{cell->text(QAccessible::Name)};
        QAccessibleTableCellInterface* place = cell->tableCellInterface();
        EXPECT_EQ(place->rowIndex(), row);
        EXPECT_EQ(place->columnIndex(), column);
        for (QAccessibleInterface* header : place->columnHeaderCells()) {
            EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
            heard << header->text(QAccessible::Name);
        }
        for (QAccessibleInterface* header : place->rowHeaderCells()) {
            EXPECT_EQ(header->role(), QAccessible::RowHeader);
            heard << header->text(QAccessible::Name);
        }
        return heard;
    };
    // The row header names the row by its position and marks the current one, for example "row 1,
    // current".
    EXPECT_EQ(read(0, 0), (QStringList{"1", "code", "row 1, current"}));
    EXPECT_EQ(read(1, 2), (QStringList{"2.5", "covert", "row 2"}));
    TDBGrid* dbGrid = form_->DBGrid1;
    dbGrid->setFocus();
    dbGrid->setCurrentIndex(dbGrid->model()->index(0, 1));
    // X opens the editor and Backspace empties it; after Return the row is still announced as
    // being edited.
    QTest::keyClick(dbGrid, Qt::Key_X);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(read(0, 1), (QStringList{"", "name", "row 1, current, being edited"}));
    // Escape ends the edit; Insert then adds a new row at index 0, so the old first row moves to
    // index 1 and its header reads "row 2".
    QTest::keyClick(dbGrid, Qt::Key_Escape);
    QTest::keyClick(dbGrid, Qt::Key_Insert);
    EXPECT_EQ(read(0, 1), (QStringList{"", "name", "new row, current"}));
    EXPECT_EQ(read(1, 1), (QStringList{"row 1", "name", "row 2"}));
}

TEST_F(WindowTest, DialogsReachAssistiveTechnologyWithTheirText) {
    makeDatabase(2);
    createWindow();
    struct Heard {
        QAccessible::Role role = QAccessible::NoRole;
        QString name, description;
    };
    // Builds a callback that, while a dialog is open, stores its accessible role, name and
    // description into the given Heard.
    const auto hear = [](Heard& heard) {
        return [&heard](QDialog& dialog) {
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&dialog);
            heard = {box->role(), box->text(QAccessible::Name),
                     box->text(QAccessible::Description)};
        };
    };
    Heard error, sum, question;
    // Each answer is registered before the action that opens its box. Cancel on the delete
    // question keeps both rows.
    dialogs_.Press("Cancel", hear(question));
    form_->DBGrid1->setFocus();
    // Ctrl+Del asks first; the Cancel registered above answers it.
    QTest::keyClick(form_->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    dialogs_.Press("OK", hear(error));
    typeInto(form_->Edit3, "x");
    click(form_->Button3);  // enter on a number that is none
    // Both rows are still there, so the sum is taken over both of them.
    dialogs_.Press("OK", hear(sum));
    click(form_->Button4);
    ASSERT_EQ(dialogs_.Dialogs().size(), 3u);

    // The critical error box is announced as an alert; the plain message and the question are
    // announced as dialogs.
    EXPECT_EQ(error.role, QAccessible::AlertMessage);
    EXPECT_EQ(error.name, title());
    EXPECT_EQ(error.description, "'x' is not a valid integer value.");
    EXPECT_EQ(sum.role, QAccessible::Dialog);
    EXPECT_EQ(sum.name, title());
    // The sum is "4" because the delete was cancelled and both rows remain.
    EXPECT_EQ(sum.description, "4");
    EXPECT_EQ(question.role, QAccessible::Dialog);
    EXPECT_EQ(question.name, "Confirm");
    EXPECT_EQ(question.description, "Delete record?");
}

TEST_F(WindowTest, CtrlDelInTheGridAsksBeforeDeleting) {
    makeDatabase(2);
    createWindow();
    form_->DBGrid1->setFocus();
    // The first Ctrl+Del is cancelled, so both rows remain and the question's details can be
    // checked.
    dialogs_.Press("Cancel");
    QTest::keyClick(form_->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    const DialogCapture::Seen question = dialogs_.Last();
    EXPECT_EQ(question.caption, "Confirm");
    EXPECT_EQ(question.text, "Delete record?");
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.buttons, (QStringList{"OK", "Cancel"}));
    EXPECT_EQ(question.defaultButton, "OK");
    EXPECT_EQ(form_->ADOQuery1->RecordCount(), 2);
    // Return takes the default button, OK, so the second Ctrl+Del deletes one row from the query
    // and from the database.
    dialogs_.Key(Qt::Key_Return);  // OK is the default
    QTest::keyClick(form_->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form_->ADOQuery1->RecordCount(), 1);
    EXPECT_EQ(store_.Cell("select count(*) from new"), "1");
}

TEST_F(WindowTest, GridErrorsGoToTheDefaultErrorDisplay) {
    makeDatabase(1);
    createWindow();
    form_->DBGrid1->setFocus();
    form_->DBGrid1->setCurrentIndex(form_->DBGrid1->model()->index(0, 1));
    // Typing starts an edit of row 0's name; the update below changes the same row in the database
    // first.
    QTest::keyClicks(form_->DBGrid1, "mine");
    store_.Exec("update new set name = 'theirs' where code = 1");
    // Down posts the edit, which finds the row changed and fails with a box on the default error
    // display.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs_.Last().caption, title());
    EXPECT_EQ(dialogs_.Last().icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs_.Last().text,
              "Row cannot be located for updating. Some values may have been changed since it was "
              "last read.");
    // After the failed post the row stays in editing, and the other writer's value is kept in the
    // database.
    EXPECT_EQ(form_->ADOQuery1->State(), TDataSetState::dsEdit);
    EXPECT_EQ(store_.Cell("select name from new"), "theirs");
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
    // One round with a database and one without; each round builds the program's main window and
    // runs its loop.
    for (const bool database : {true, false}) {
        if (database) {
            makeDatabase(1);
        } else {
            // The first round's database is removed so that start-up shows the missing-file error.
            store_.Remove();  // start-up shows the error first
        }
        // CreateForm sets the global Form1, which must then be the application's main window.
        Application->CreateForm(Form1);
        ASSERT_EQ(Application->MainForm(), Form1);
        EXPECT_EQ(dialogs_.Dialogs().size(), database ? 0u : 1u);
        // Queued with delay 0, so the close runs only once Run's loop is handling events.
        QTimer::singleShot(0, Form1, [] { Form1->close(); });
        EXPECT_EQ(Application->Run(), 0);
        // A program's loop runs once; this one runs again. The last window
        // closing had Qt post a Quit of its own, which the loop left queued:
        // delivered by the next round's first events (the provider's wait on
        // a slow server processes them), it would end the start-up's error
        // box before it was seen.
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
        // The application would destroy it at its end; the next one made
        // becomes the main window.
        delete Form1;
        // Cleared so the next round's CreateForm builds a new main window instead of reusing a
        // deleted one.
        Form1 = nullptr;
    }
}

TEST_F(WindowTest, ClosingTheWindowAsksNothingPostsNothingAndShowsNothingAfterwards) {
    makeDatabase(1);
    createWindow();
    TDBGrid* grid = form_->DBGrid1;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    // Typing "changed" opens the name cell's editor; Tab then moves to covert, where "1e" is left
    // in an open editor.
    QTest::keyClicks(grid, "changed");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "1e");  // no float field takes it
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    // The window closes without asking, and neither closing nor destroying it shows any box.
    EXPECT_TRUE(form_->close());
    QApplication::processEvents();
    form_.reset();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    // The edit is dropped, not posted: the database still has "row 1".
    EXPECT_EQ(store_.Cell("select name from new"), "row 1");
}

}  // namespace
