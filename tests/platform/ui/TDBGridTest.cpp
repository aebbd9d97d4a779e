// The data grid over a real query on a real SQLite file: what it shows in
// each state, and how it and the query move together.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TDBGridModel.h"
#include "TDataSource.h"
#include "TIndicatorHeader.h"
#include "TempDatabase.h"

namespace {

// The three columns are set before the data source, so the grid has stored titles even while the
// query is closed. A fixed size and a shown window give real row geometry, and processEvents lets
// the first layout finish before each test.
class GridTest : public testing::Test {
protected:
    GridTest() {
        query_.SetConnectionString(db_.ConnectionString());
        source_.SetDataSet(&query_);
        grid_.SetColumns({TColumn("code"), TColumn("name"), TColumn("covert")});
        grid_.SetDataSource(&source_);
        grid_.resize(473, 185);
        grid_.show();
        QApplication::processEvents();
    }

    // The events are processed after Open so the grid has taken in the query's notifications
    // before any check.
    void run(const std::string& sql) {
        query_.Close();
        query_.SQL().Clear();
        query_.SQL().Add(sql);
        query_.Open();
        QApplication::processEvents();
    }
    // Reads the display text through the model, as the view would paint it.
    QString cell(int row, int column) const {
        return grid_.model()->data(grid_.model()->index(row, column), Qt::DisplayRole).toString();
    }
    QString title(int column) const {
        return grid_.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&grid_, key, modifiers);
        QApplication::processEvents();
    }
    // Rows of the viewport above and below the current row.
    std::pair<int, int> rowsAroundCurrent() const {
        // rowAt gives the row under a viewport y position, so the first and last pixel rows give
        // the top and bottom visible rows; it gives -1 where no row lies.
        int top = grid_.rowAt(0);
        int bottom = grid_.rowAt(grid_.viewport()->height() - 1);
        int current = grid_.GridModel()->CurrentRow();
        return {current - top, bottom - current};
    }

    TempDatabase db_;
    TADOQuery query_;
    TDataSource source_;
    TDBGrid grid_;
};

// A closed query shows one blank row under the stored titles, with 64-pixel columns, no current
// mark and no vertical scroll bar. Keys do not open the query.
TEST_F(GridTest, ClosedShowsStoredTitlesOverOneBlankRowAndIgnoresKeys) {
    EXPECT_EQ(grid_.model()->rowCount(), 1);
    EXPECT_EQ(grid_.model()->columnCount(), 3);
    EXPECT_EQ(title(0), "code");
    EXPECT_EQ(title(1), "name");
    EXPECT_EQ(title(2), "covert");
    EXPECT_EQ(cell(0, 1), "");
    EXPECT_EQ(grid_.Indicator()->MarkOf(0), TIndicatorHeader::Mark::None);
    for (int column = 0; column < 3; ++column) EXPECT_EQ(grid_.columnWidth(column), 64);
    EXPECT_EQ(grid_.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    press(Qt::Key_Down);
    press(Qt::Key_A);
    EXPECT_FALSE(query_.Active());
}

// Once open, the first row is both the query's current row and the grid's current index. Its
// indicator mark is set, and the vertical scroll bar stays on.
TEST_F(GridTest, OpenShowsTheRowsWithTheCurrentOneMarked) {
    db_.Fill(3);
    run("select * from new");
    EXPECT_EQ(grid_.model()->rowCount(), 3);
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(1, 1), "row 2");
    EXPECT_EQ(cell(2, 2), "3.5");
    EXPECT_EQ(grid_.Indicator()->MarkOf(0), TIndicatorHeader::Mark::Current);
    EXPECT_EQ(grid_.Indicator()->MarkOf(1), TIndicatorHeader::Mark::None);
    EXPECT_EQ(grid_.Indicator()->width(), 11);
    EXPECT_EQ(grid_.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(grid_.currentIndex().row(), 0);
    // Widths come from the fields: name (50 characters) is by far the widest.
    EXPECT_GT(grid_.columnWidth(1), grid_.columnWidth(0));
    EXPECT_EQ(grid_.columnWidth(1), grid_.DefaultColumnWidth(1));
    // Only the AlignRight bit is compared, since the alignment may also carry a vertical flag.
    EXPECT_EQ(grid_.model()
                      ->data(grid_.model()->index(0, 2), Qt::TextAlignmentRole)
                      .value<Qt::Alignment>() &
                  Qt::AlignRight,
              Qt::AlignRight);
}

// The result's only field, sims, matches none of the stored columns, so the grid keeps its titles
// and default widths over one row of empty cells.
TEST_F(GridTest, SumResultShowsOneRowOfEmptyCellsUnderTheStoredTitles) {
    db_.Fill(3);
    run("select sum(covert)as sims from new");
    EXPECT_EQ(grid_.model()->rowCount(), 1);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(cell(0, column), "");
        EXPECT_EQ(grid_.columnWidth(column), 64);
    }
    EXPECT_EQ(title(1), "name");
}

// Up on the first row stays there, and PageDown moves by VisibleRowCount. The grid's row is
// zero-based, so SetRecNo(40) makes row 39 current and moves the mark off row 0.
TEST_F(GridTest, KeysMoveTheQueryAndTheQueryMovesTheGrid) {
    db_.Fill(100);
    run("select * from new");
    press(Qt::Key_Down);
    EXPECT_EQ(query_.RecNo(), 2);
    press(Qt::Key_Up);
    press(Qt::Key_Up);  // stays on the first row
    EXPECT_EQ(query_.RecNo(), 1);
    press(Qt::Key_PageDown);
    EXPECT_EQ(query_.RecNo(), 1 + grid_.VisibleRowCount());
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(query_.RecNo(), 100);
    EXPECT_EQ(grid_.currentIndex().row(), 99);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(query_.RecNo(), 1);
    query_.SetRecNo(40);
    QApplication::processEvents();
    EXPECT_EQ(grid_.currentIndex().row(), 39);
    EXPECT_EQ(grid_.Indicator()->MarkOf(39), TIndicatorHeader::Mark::Current);
    EXPECT_EQ(grid_.Indicator()->MarkOf(0), TIndicatorHeader::Mark::None);
}

// A jump to record 500 of 1000 leaves about as many rows above as below, within 2. At record 1000
// the last pixel lies on row 999 or past the last row, where rowAt gives -1.
TEST_F(GridTest, AJumpBringsTheRowNearTheMiddle) {
    db_.Fill(1000);
    run("select * from new");
    query_.SetRecNo(500);
    QApplication::processEvents();
    auto [above, below] = rowsAroundCurrent();
    EXPECT_LE(std::abs(above - below), 2) << above << " above, " << below << " below";
    query_.SetRecNo(1000);
    QApplication::processEvents();
    EXPECT_EQ(grid_.rowAt(grid_.viewport()->height() - 1) >= 999 ||
                  grid_.rowAt(grid_.viewport()->height() - 1) == -1,
              true);
}

// Tab moves across the columns. Tab from the last column goes to the next record's first column,
// and Backtab from the first column goes back to the previous record's last column.
TEST_F(GridTest, TabMovesAcrossColumnsAndOnToTheNextRow) {
    db_.Fill(2);
    run("select * from new");
    grid_.setFocus();
    EXPECT_EQ(grid_.SelectedIndex(), 0);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(grid_.SelectedIndex(), 2);
    press(Qt::Key_Tab);
    EXPECT_EQ(query_.RecNo(), 2);
    EXPECT_EQ(grid_.SelectedIndex(), 0);
    // On the offscreen platform the window may not be active, so focus is checked only when it can
    // be.
    EXPECT_TRUE(grid_.hasFocus() || QApplication::focusWidget() == &grid_ ||
                !grid_.isActiveWindow());
    press(Qt::Key_Backtab);
    EXPECT_EQ(query_.RecNo(), 1);
    EXPECT_EQ(grid_.SelectedIndex(), 2);
}

TEST_F(GridTest, AClickOnAnotherRowMovesTheQuery) {
    db_.Fill(5);
    run("select * from new");
    // Row index 3 is the fourth record, so the click should move the query to RecNo 4.
    QRect target = grid_.visualRect(grid_.model()->index(3, 1));
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, Qt::NoModifier, target.center());
    QApplication::processEvents();
    EXPECT_EQ(query_.RecNo(), 4);
    EXPECT_EQ(grid_.Indicator()->MarkOf(3), TIndicatorHeader::Mark::Current);
}

// After the query is reopened, a user width and a moved column are kept: column 1 stays 150 wide,
// and visual position 0 still holds logical column 2.
TEST_F(GridTest, ColumnsKeepAUserWidthAndCanBeMoved) {
    db_.Fill(2);
    run("select * from new");
    grid_.horizontalHeader()->resizeSection(1, 150);
    grid_.horizontalHeader()->moveSection(2, 0);
    run("select * from new");
    EXPECT_EQ(grid_.columnWidth(1), 150);
    EXPECT_EQ(grid_.horizontalHeader()->logicalIndex(0), 2);
}

// Closing returns the grid to the closed look: one blank row and no mark.
TEST_F(GridTest, ClosingTheQueryEmptiesTheGrid) {
    db_.Fill(2);
    run("select * from new");
    query_.Close();
    QApplication::processEvents();
    EXPECT_EQ(grid_.model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "");
    EXPECT_EQ(grid_.Indicator()->MarkOf(0), TIndicatorHeader::Mark::None);
}

// Open does not read every row, yet the model already reports all 200,000. If the last visible row
// index is 5 (six rows), the scroll maximum is 200000 − 6 + 1 = 199995.
TEST_F(GridTest, ALargeResultShowsItsWholeCountAtOnceAndIsReadBetweenEvents) {
    constexpr int kRows = 200'000;
    db_.Fill(kRows);
    // The query is still closed from the fixture, so the statement can be added without run. No
    // events are processed before the checks.
    query_.SQL().Add("select * from new");
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    EXPECT_EQ(grid_.model()->rowCount(), kRows);
    QScrollBar* bar = grid_.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), kRows - (grid_.rowAt(grid_.viewport()->height() - 1) + 1) + 1);

    // Scrolling to the end reads the rows before they are painted.
    bar->setValue(bar->maximum());
    int bottom = grid_.rowAt(grid_.viewport()->height() - 1);
    // The rows were read during the scroll itself, without the event loop running.
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(cell(kRows - 1, 0), QString::number(kRows));
    EXPECT_GE(bottom, kRows - 2);

    // Reopened, the rest is read by the event loop alone.
    query_.Close();
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    // QTRY_VERIFY spins the event loop until the condition holds or its default timeout passes, so
    // here only the loop's idle reading finishes the result.
    QTRY_VERIFY(query_.AllRowsRead());
    EXPECT_EQ(query_.RecordCount(), kRows);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(query_.RecNo(), kRows);
    EXPECT_EQ(cell(kRows - 1, 1), "row " + QString::number(kRows));
}

// The cross join yields 2000 × 2000 = 4,000,000 rows. A zero WaitShownAfter makes any wait show
// the progress dialog at once.
TEST_F(GridTest, AWaitForRowsShowsAProgressDialogWhileThePaintsGoOn) {
    db_.Fill(2000);
    query_.SQL().Add(
        "select a.code, b.name, a.covert from new a, new b where a.code <= 2000 and b.code <= "
        "2000");
    // The delay is static and shared by every data set, so it is saved and put back.
    const auto saved = TDataSet::WaitShownAfter;
    TDataSet::WaitShownAfter = std::chrono::milliseconds(0);
    // Events other than input go on during the wait; a timer sees the dialog.
    bool seen = false;
    QTimer probe;
    // A zero-interval timer fires each time the event loop runs, including inside the wait for
    // rows, and records any visible progress dialog.
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QProgressDialog*>(widget) != nullptr && widget->isVisible())
                seen = true;
        }
    });
    probe.start();
    query_.Open();
    // Ctrl+End needs the last row, so it waits until all rows are read.
    press(Qt::Key_End, Qt::ControlModifier);
    TDataSet::WaitShownAfter = saved;
    probe.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(query_.RecNo(), 4'000'000);
    EXPECT_EQ(cell(4'000'000 - 1, 0), "2000");
    // After the wait no progress dialog is left among the top-level widgets at all, not merely
    // hidden.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QProgressDialog*>(widget), nullptr);
}

}  // namespace
