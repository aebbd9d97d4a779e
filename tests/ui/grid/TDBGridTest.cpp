// The data grid over a real query on a real SQLite file: what it shows in
// each state, and how it and the query move together.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <functional>
#include <limits>

#include "ScopedEnvironment.h"
#include "TempDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/dataset/TDataSource.h"
#include "data/result/ResultSet.h"
#include "support/TempFolder.h"
#include "ui/application/EventLoopReadingHost.h"
#include "ui/application/TApplication.h"
#include "ui/grid/GridAccessible.h"
#include "ui/grid/TDBGrid.h"
#include "ui/grid/TDBGridModel.h"
#include "ui/grid/TIndicatorHeader.h"

namespace {

class GridTest : public testing::Test {
protected:
    GridTest() {
        // Large results read on between events, as in the program's window.
        query_.SetReadingHost(Application->Host());
        query_.SetConnectionString(db_.ConnectionString());
        source_.SetDataSet(&query_);
        grid_.SetColumns({TColumn("code"), TColumn("name"), TColumn("covert")});
        grid_.SetDataSource(&source_);
        grid_.resize(473, 185);
        grid_.show();
        QApplication::processEvents();
    }

    void run(const std::string& sql) {
        query_.Close();
        query_.SQL().Clear();
        query_.SQL().Add(sql);
        query_.Open();
        QApplication::processEvents();
    }
    // The text the grid shows for dataset row `row`, which must be in view.
    QString cell(int row, int column) const {
        int shown = grid_.GridModel()->ModelRowOf(row);
        if (shown < 0) {
            ADD_FAILURE() << "row " << row << " is not shown";
            return {};
        }
        return grid_.model()->data(grid_.model()->index(shown, column), Qt::DisplayRole).toString();
    }
    // The indicator's mark on dataset row `row`; None while it is not shown.
    TIndicatorHeader::Mark mark(int row) const {
        return grid_.Indicator()->MarkOf(grid_.GridModel()->ModelRowOf(row));
    }
    // The dataset row of Qt's current cell, or -1 without one.
    int currentCellRow() const {
        return grid_.currentIndex().isValid()
                   ? grid_.GridModel()->Top() + grid_.currentIndex().row()
                   : -1;
    }
    // The dataset rows at the top and at the bottom of the cells.
    std::pair<int, int> shownRows() const {
        int top = grid_.GridModel()->Top() + grid_.rowAt(0);
        int bottom = grid_.rowAt(grid_.viewport()->height() - 1);
        if (bottom < 0) bottom = grid_.model()->rowCount() - 1;
        return {top, grid_.GridModel()->Top() + bottom};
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
        auto [top, bottom] = shownRows();
        int current = grid_.GridModel()->CurrentRow();
        return {current - top, bottom - current};
    }

    TempDatabase db_;
    TADOQuery query_;
    TDataSource source_;
    TDBGrid grid_;
};

TEST_F(GridTest, ClosedShowsStoredTitlesOverOneBlankRowAndIgnoresKeys) {
    EXPECT_EQ(grid_.model()->rowCount(), 1);
    EXPECT_EQ(grid_.model()->columnCount(), 3);
    EXPECT_EQ(title(0), "code");
    EXPECT_EQ(title(1), "name");
    EXPECT_EQ(title(2), "covert");
    EXPECT_EQ(grid_.model()->data(grid_.model()->index(0, 1)).toString(), "");
    EXPECT_EQ(grid_.Indicator()->MarkOf(0), TIndicatorHeader::Mark::None);
    for (int column = 0; column < 3; ++column) EXPECT_EQ(grid_.columnWidth(column), 64);
    EXPECT_FALSE(grid_.RowScrollBar()->isVisible());
    press(Qt::Key_Down);
    press(Qt::Key_A);
    EXPECT_FALSE(query_.Active());
}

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
    EXPECT_TRUE(grid_.RowScrollBar()->isVisible());
    EXPECT_FALSE(grid_.verticalScrollBar()->isVisible());
    // The bar stands right of the cells and does not cover them.
    EXPECT_GT(grid_.RowScrollBar()->geometry().left(), grid_.viewport()->geometry().right());
    EXPECT_LE(grid_.RowScrollBar()->geometry().right(), grid_.width() - 1);
    EXPECT_EQ(grid_.currentIndex().row(), 0);
    // Widths come from the fields: name (50 characters) is by far the widest
    // (the widths' fit to the grid: ColumnsTakeTheirFieldsWidthsAsFarAsTheyFit).
    EXPECT_GT(grid_.columnWidth(1), grid_.columnWidth(0));
    EXPECT_EQ(grid_.model()
                      ->data(grid_.model()->index(0, 2), Qt::TextAlignmentRole)
                      .value<Qt::Alignment>() &
                  Qt::AlignRight,
              Qt::AlignRight);
}

TEST_F(GridTest, ColumnsTakeTheirFieldsWidthsAsFarAsTheyFit) {
    db_.Fill(3);
    // At the window's own width the three columns' fields would not fit side
    // by side; name, the widest, gives up the excess, down to its title.
    const struct {
        int gridWidth;
        bool nameNarrowed;
    } cases[] = {{473, true}, {1000, false}, {120, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gridWidth);
        grid_.resize(c.gridWidth, 185);
        run("select * from new");
        EXPECT_EQ(grid_.columnWidth(0), grid_.DefaultColumnWidth(0));
        EXPECT_EQ(grid_.columnWidth(2), grid_.DefaultColumnWidth(2));
        const int total = grid_.columnWidth(0) + grid_.columnWidth(1) + grid_.columnWidth(2);
        if (!c.nameNarrowed) {
            EXPECT_EQ(grid_.columnWidth(1), grid_.DefaultColumnWidth(1));
            EXPECT_LE(total, grid_.viewport()->width());
            continue;
        }
        EXPECT_LT(grid_.columnWidth(1), grid_.DefaultColumnWidth(1));
        const int title = grid_.horizontalHeader()->fontMetrics().horizontalAdvance("name");
        EXPECT_GT(grid_.columnWidth(1), title);
        if (grid_.columnWidth(1) > title + 4) {
            EXPECT_EQ(total, grid_.viewport()->width());
            EXPECT_FALSE(grid_.horizontalScrollBar()->isVisible());
        }
    }
}

TEST_F(GridTest, EveryMoveBringsTheCurrentCellWholeIntoView) {
    // A wide name leaves covert out of view until the grid scrolls to it.
    TColumn wideName("name");
    wideName.Width = 380;
    grid_.SetColumns({TColumn("code"), wideName, TColumn("covert")});
    db_.Fill(100);
    run("select * from new");
    const QRect cells = grid_.viewport()->rect();
    const int firstCovertPixel = grid_.columnViewportPosition(2);
    ASSERT_LT(firstCovertPixel, cells.right()) << "covert begins in view";
    ASSERT_GT(firstCovertPixel + grid_.columnWidth(2), cells.width()) << "and ends out of it";
    auto key = [this](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        QApplication::processEvents();
    };
    const struct {
        const char* move;
        std::function<void()> make;
        int column;
    } cases[] = {
        {"Right", [&] { key(Qt::Key_Right), key(Qt::Key_Right); }, 2},
        {"End", [&] { key(Qt::Key_End); }, 2},
        {"Tab", [&] { key(Qt::Key_Tab), key(Qt::Key_Tab); }, 2},
        {"Shift+Tab onto the row before", [&] { key(Qt::Key_Down), key(Qt::Key_Backtab); }, 2},
        {"Ctrl+End, End", [&] { key(Qt::Key_End, Qt::ControlModifier), key(Qt::Key_End); }, 2},
        {"PgDn, Home", [&] { key(Qt::Key_End), key(Qt::Key_PageDown), key(Qt::Key_Home); }, 0},
        {"a click on covert shown in part",
         [&] {
             QTest::mouseClick(grid_.viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(cells.right() - 1, grid_.rowViewportPosition(1) + 2));
             QApplication::processEvents();
         },
         2},
        {"F2 on a cell scrolled away",
         [&] {
             key(Qt::Key_Right);
             grid_.horizontalScrollBar()->setValue(grid_.horizontalScrollBar()->maximum());
             key(Qt::Key_F2);
         },
         1},
        {"typing into an editor scrolled away sideways",
         [&] {
             key(Qt::Key_End), key(Qt::Key_F2), key(Qt::Key_1);
             grid_.horizontalScrollBar()->setValue(0);
             key(Qt::Key_2);
         },
         2},
        {"typing into an editor whose row was scrolled away",
         [&] {
             key(Qt::Key_Right), key(Qt::Key_F2);
             grid_.RowScrollBar()->setValue(50);
             key(Qt::Key_X);
         },
         1},
        {"Tab from the open editor", [&] { key(Qt::Key_F2), key(Qt::Key_Tab), key(Qt::Key_Tab); },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        while (grid_.InplaceEditor() != nullptr || query_.State() != TDataSetState::dsBrowse)
            key(Qt::Key_Escape);
        query_.First();
        grid_.setFocus();
        key(Qt::Key_Home);
        grid_.horizontalScrollBar()->setValue(0);
        QApplication::processEvents();
        c.make();
        ASSERT_EQ(grid_.SelectedIndex(), c.column);
        const QRect cell = grid_.visualRect(grid_.currentIndex());
        EXPECT_TRUE(cells.contains(cell))
            << cell.x() << "+" << cell.width() << " of " << cells.width();
        if (TInplaceEdit* editor = grid_.InplaceEditor()) {
            EXPECT_TRUE(editor->isVisible());
            EXPECT_TRUE(cells.contains(editor->geometry()));
        }
    }
}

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
    EXPECT_EQ(currentCellRow(), 99);
    EXPECT_EQ(shownRows().second, 99);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(query_.RecNo(), 1);
    EXPECT_EQ(shownRows().first, 0);
    query_.SetRecNo(40);
    QApplication::processEvents();
    EXPECT_EQ(currentCellRow(), 39);
    EXPECT_EQ(mark(39), TIndicatorHeader::Mark::Current);
    EXPECT_EQ(mark(0), TIndicatorHeader::Mark::None);
    EXPECT_EQ(cell(39, 1), "row 40");
    // Stepping down from the bottom row brings the next one in, whole.
    const int bottom = shownRows().second;
    query_.SetRecNo(bottom + 1);  // the bottom row, found by a jump
    QApplication::processEvents();
    const auto [top, last] = shownRows();
    query_.Next();
    QApplication::processEvents();
    EXPECT_EQ(currentCellRow(), bottom + 1);
    EXPECT_EQ(shownRows().first, last == bottom + 1 ? top + 1 : top);
    EXPECT_EQ(cell(bottom + 1, 0), QString::number(bottom + 2));
}

TEST_F(GridTest, AJumpBringsTheRowNearTheMiddle) {
    db_.Fill(1000);
    run("select * from new");
    query_.SetRecNo(500);
    QApplication::processEvents();
    auto [above, below] = rowsAroundCurrent();
    EXPECT_LE(std::abs(above - below), 2) << above << " above, " << below << " below";
    query_.SetRecNo(1000);
    QApplication::processEvents();
    // At the end the last row shows at the bottom, whole.
    EXPECT_EQ(shownRows().second, 999);
    EXPECT_EQ(grid_.GridModel()->Top(), 1000 - grid_.VisibleRowCount());
    EXPECT_EQ(cell(999, 0), "1000");
}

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
    EXPECT_TRUE(grid_.hasFocus() || QApplication::focusWidget() == &grid_ ||
                !grid_.isActiveWindow());
    press(Qt::Key_Backtab);
    EXPECT_EQ(query_.RecNo(), 1);
    EXPECT_EQ(grid_.SelectedIndex(), 2);
}

TEST_F(GridTest, AClickOnAnotherRowMovesTheQuery) {
    db_.Fill(5);
    run("select * from new");
    QRect target = grid_.visualRect(grid_.model()->index(3, 1));
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, Qt::NoModifier, target.center());
    QApplication::processEvents();
    EXPECT_EQ(query_.RecNo(), 4);
    EXPECT_EQ(grid_.Indicator()->MarkOf(3), TIndicatorHeader::Mark::Current);
}

TEST_F(GridTest, AClickOnARowShownInPartMovesToThatRowAndShowsItWhole) {
    db_.Fill(100);
    run("select * from new");
    const int partial = grid_.VisibleRowCount();  // the row below the whole ones
    ASSERT_EQ(grid_.model()->rowCount(), partial + 1) << "the grid's height shows a partial row";
    QRect target = grid_.visualRect(grid_.model()->index(partial, 0));
    QPoint inView(target.center().x(), (target.top() + grid_.viewport()->height()) / 2);
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, Qt::NoModifier, inView);
    QApplication::processEvents();
    EXPECT_EQ(query_.RecNo(), partial + 1);
    EXPECT_EQ(currentCellRow(), partial);
    EXPECT_EQ(shownRows().first, 1);
    EXPECT_EQ(mark(partial), TIndicatorHeader::Mark::Current);
}

TEST_F(GridTest, ColumnsKeepAUserWidthAndCanBeMoved) {
    db_.Fill(2);
    run("select * from new");
    // Dragged by its title, a column moves; the current cell stays.
    QHeaderView* titles = grid_.horizontalHeader();
    QWidget* strip = titles->viewport();
    const int y = titles->height() / 2;
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier,
                      QPoint(titles->sectionViewportPosition(1) + 10, y));
    QTest::mouseMove(strip, QPoint(titles->sectionViewportPosition(0) + 2, y));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier,
                        QPoint(titles->sectionViewportPosition(0) + 2, y));
    QApplication::processEvents();
    EXPECT_EQ(titles->logicalIndex(0), 1);
    EXPECT_EQ(grid_.SelectedIndex(), 0);
    titles->moveSection(0, 1);
    grid_.horizontalHeader()->resizeSection(1, 150);
    grid_.horizontalHeader()->moveSection(2, 0);
    run("select * from new");
    EXPECT_EQ(grid_.columnWidth(1), 150);
    EXPECT_EQ(grid_.horizontalHeader()->logicalIndex(0), 2);
}

TEST_F(GridTest, ClosingTheQueryEmptiesTheGrid) {
    db_.Fill(2);
    run("select * from new");
    query_.Close();
    QApplication::processEvents();
    EXPECT_EQ(grid_.model()->rowCount(), 1);
    EXPECT_EQ(grid_.model()->data(grid_.model()->index(0, 0)).toString(), "");
    EXPECT_EQ(grid_.Indicator()->MarkOf(0), TIndicatorHeader::Mark::None);
    EXPECT_FALSE(grid_.RowScrollBar()->isVisible());
}

TEST_F(GridTest, TheViewHoldsAScreenfulOfRowsAndTheBarScrollsThroughAllOfThem) {
    db_.Fill(5000);
    run("select * from new");
    // The bar's range is the exact count once every row is read; how far the
    // background reading got in one turn of the event loop depends on the
    // machine.
    query_.FetchAll();
    QApplication::processEvents();
    const int shown = grid_.VisibleRowCount();
    // Qt's view and header keep nothing per dataset row.
    EXPECT_LE(grid_.model()->rowCount(), shown + 1);
    EXPECT_EQ(grid_.verticalHeader()->count(), grid_.model()->rowCount());
    QScrollBar* bar = grid_.RowScrollBar();
    EXPECT_EQ(bar->maximum(), 5000 - shown);
    EXPECT_EQ(bar->pageStep(), shown);

    // Scrolling shows other rows and leaves the current row where it is.
    bar->setValue(2500);
    QApplication::processEvents();
    EXPECT_EQ(shownRows().first, 2500);
    EXPECT_EQ(cell(2500, 1), "row 2501");
    EXPECT_EQ(query_.RecNo(), 1);
    EXPECT_EQ(currentCellRow(), -1);
    for (int row = 0; row < grid_.model()->rowCount(); ++row)
        EXPECT_EQ(grid_.Indicator()->MarkOf(row), TIndicatorHeader::Mark::None);

    // The wheel scrolls through the bar, down by three rows a notch.
    QWheelEvent notch(QPointF(50, 50), grid_.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid_.viewport(), &notch);
    QApplication::processEvents();
    EXPECT_EQ(shownRows().first, 2500 + QApplication::wheelScrollLines());
    EXPECT_EQ(query_.RecNo(), 1);

    // A key moves from the current row and brings it back into view.
    press(Qt::Key_Down);
    EXPECT_EQ(query_.RecNo(), 2);
    EXPECT_EQ(currentCellRow(), 1);
    EXPECT_EQ(mark(1), TIndicatorHeader::Mark::Current);
    EXPECT_EQ(bar->value(), grid_.GridModel()->Top());

    // Growing the grid shows more rows; the bar's range follows.
    grid_.resize(473, 400);
    QApplication::processEvents();
    EXPECT_EQ(grid_.model()->rowCount(), grid_.VisibleRowCount() + 1);
    EXPECT_EQ(bar->maximum(), 5000 - grid_.VisibleRowCount());
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_EQ(shownRows().second, 4999);
    EXPECT_EQ(cell(4999, 0), "5000");
}

// A result whose cells are mostly on its temporary file: wherever the bar
// or a jump takes the grid, every row in view shows its own text, the
// current row's too, also after an edit.
TEST_F(GridTest, RowsOnTheResultsFileShowWhereverTheGridGoes) {
    constexpr int kRows = 60'000;
    TempFolder cache;
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.Path().string());
    query_.ResultBudget = MemoryBudget().KeepingInMemory(32 << 10);
    db_.Fill(kRows);
    run("select * from new");
    ASSERT_EQ(query_.RecordCount(), kRows);
    // The count comes without the rows; the rows themselves are read here.
    query_.FetchAll();
    ASSERT_GT(query_.Result()->FileBytes(), uint64_t{kRows} * 4);
    auto expectShown = [&](const char* where) {
        auto [top, bottom] = shownRows();
        for (int row = top; row <= bottom; ++row) {
            ASSERT_EQ(cell(row, 0), QString::number(row + 1)) << where;
            ASSERT_EQ(cell(row, 1), QString("row %1").arg(row + 1)) << where;
        }
    };
    QScrollBar* bar = grid_.RowScrollBar();
    for (int top : {kRows / 2, bar->maximum(), 4090, 0, 12'285}) {
        bar->setValue(top);
        QApplication::processEvents();
        expectShown("scrolled");
    }
    query_.SetRecNo(kRows - 100);
    QApplication::processEvents();
    expectShown("after the jump");
    query_.Edit();
    query_.FieldByName("name").SetAsString("changed");
    query_.Post();
    bar->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(query_.FieldByName("name").AsString(), "changed");
    query_.SetRecNo(kRows - 99);
    QApplication::processEvents();
    EXPECT_EQ(cell(kRows - 101, 1), "changed");
    EXPECT_EQ(cell(kRows - 100, 1), QString("row %1").arg(kRows - 99));

    // Assistive technology asking for any row reads no block back from the
    // file: rows neither in view nor current answer empty.
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(&grid_)->tableInterface();
    for (int row : {0, 4090, kRows / 2, kRows - 1}) {
        EXPECT_EQ(table->cellAt(row, 1)->text(QAccessible::Name), "") << row;
        EXPECT_EQ(table->rowDescription(row), QString("row %1").arg(row + 1));
    }
    EXPECT_EQ(table->cellAt(kRows - 100, 1)->text(QAccessible::Name),
              QString("row %1").arg(kRows - 99));
}

// A file as the sqlite3 shell makes it, 4 KiB pages in a rollback journal:
// the first rows span enough pages for the estimate over the file's pages.
void useShellPages(TempDatabase& db) {
    db.Exec("PRAGMA journal_mode=DELETE");
    db.Exec("PRAGMA page_size=4096");
    db.Exec("VACUUM");
}

// Opens every row of a file of `rows` rows as the sqlite3 shell makes them:
// a result large enough to open with its first rows only.
void openLarge(TempDatabase& db, TADOQuery& query, int rows) {
    useShellPages(db);
    db.Fill(rows);
    query.SQL().Add("select * from new");
    query.Open();
}

TEST_F(GridTest, ALargeResultShowsAnEstimateAtOnceAndSettlesWithoutMovingTheRowsInView) {
    constexpr int kRows = 200'000;
    openLarge(db_, query_, kRows);
    ASSERT_FALSE(query_.AllRowsRead());
    QScrollBar* bar = grid_.RowScrollBar();
    // The bar spans the estimate, near the real count, from the start (the
    // first rows have the shortest names, so more of them fit a page).
    EXPECT_GT(bar->maximum(), kRows * 3 / 4);
    EXPECT_LT(bar->maximum(), kRows * 5 / 4);

    // The model shows only rows already read: its window moved past them
    // behind the grid's back, it shows empty cells and reads nothing.
    const size_t read = query_.Result()->RowCount();
    grid_.GridModel()->SetTop(kRows / 2);
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(grid_.model()->data(grid_.model()->index(0, column)).toString(), "");
    EXPECT_EQ(query_.Result()->RowCount(), read);

    // Scrolled to the middle, the rows are read before they are painted, and
    // the rows in view stay while the count settles.
    bar->setValue(kRows / 2);
    const auto before = shownRows();
    const QString shown = cell(before.first, 1);
    EXPECT_EQ(shown, "row " + QString::number(before.first + 1));
    QTRY_VERIFY(query_.AllRowsRead());
    EXPECT_EQ(bar->maximum(), kRows - grid_.VisibleRowCount());
    EXPECT_EQ(shownRows(), before);
    EXPECT_EQ(cell(before.first, 1), shown);
    EXPECT_EQ(bar->value(), before.first);
    EXPECT_EQ(query_.RecordCount(), kRows);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(query_.RecNo(), kRows);
    EXPECT_EQ(cell(kRows - 1, 1), "row " + QString::number(kRows));
}

TEST_F(GridTest, TheLastRowsRightAfterOpenShowAtOnceAndStayWhenTheReadingReachesThem) {
    constexpr int kRows = 200'000;
    openLarge(db_, query_, kRows);
    ASSERT_FALSE(query_.AllRowsRead());
    QScrollBar* bar = grid_.RowScrollBar();
    // Every row in view shows its own values.
    const auto expectRowsShown = [&] {
        const auto [top, bottom] = shownRows();
        for (int row = top; row <= bottom; ++row) {
            EXPECT_EQ(cell(row, 0), QString::number(row + 1)) << row;
            EXPECT_EQ(cell(row, 1), "row " + QString::number(row + 1)) << row;
        }
    };

    // The last rows come with the exact count, without the rows before.
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(query_.RecNo(), kRows);
    EXPECT_EQ(bar->maximum(), kRows - grid_.VisibleRowCount());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(shownRows().second, kRows - 1);
    expectRowsShown();
    // Moves among them, and a page up, show their rows too.
    press(Qt::Key_Up);
    EXPECT_EQ(query_.RecNo(), kRows - 1);
    press(Qt::Key_PageUp);
    EXPECT_EQ(query_.RecNo(), kRows - 1 - grid_.VisibleRowCount());
    expectRowsShown();

    // Back at the start, then the bar dragged to its end.
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(query_.RecNo(), 1);
    bar->setValue(bar->maximum());
    EXPECT_EQ(shownRows().second, kRows - 1);
    expectRowsShown();

    // The reading in order reaches them and the same rows stay in view.
    const auto before = shownRows();
    QTRY_VERIFY(query_.AllRowsRead());
    EXPECT_EQ(shownRows(), before);
    expectRowsShown();
}

TEST_F(GridTest, ScrollingToTheEndOfAnEstimateTooLargeEndsOnTheLastRealRow) {
    // The first rows of the file are all the result has: the estimate over
    // the file's pages is a third too large.
    constexpr int kRows = 200'000;
    constexpr int kShown = 150'000;
    useShellPages(db_);
    db_.Fill(kRows);
    query_.SQL().Add("select * from new where code <= " + std::to_string(kShown));
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    QScrollBar* bar = grid_.RowScrollBar();
    ASSERT_GT(bar->maximum(), kShown);

    // Rows scrolled into view are at hand before they are painted; the
    // exact count comes first, and the window stops at the last row.
    bar->setValue(bar->maximum());
    EXPECT_EQ(query_.ShownRowCount(), static_cast<size_t>(kShown));
    EXPECT_EQ(bar->maximum(), kShown - grid_.VisibleRowCount());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(shownRows().second, kShown - 1);
    EXPECT_EQ(cell(kShown - 1, 0), QString::number(kShown));
}

TEST_F(GridTest, AWaitForRowsShowsAProgressDialogWhileThePaintsGoOn) {
    db_.Fill(2000);
    query_.SQL().Add(
        "select a.code, b.name, a.covert from new a, new b where a.code <= 2000 and b.code <= "
        "2000");
    // A host of the event loop's kind that shows every wait at once.
    class Impatient : public EventLoopReadingHost {
    public:
        using EventLoopReadingHost::EventLoopReadingHost;
        std::chrono::milliseconds WaitThreshold() const noexcept override { return {}; }
    };
    Impatient host(QStringLiteral("rowdesk"));
    query_.SetReadingHost(&host);
    // Events other than input go on during the wait; a timer sees the dialog.
    bool seen = false;
    QString announced;  // what assistive technology is told of the dialog
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QProgressDialog*>(widget) != nullptr && widget->isVisible()) {
                seen = true;
                announced =
                    QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
            }
        }
    });
    probe.start();
    query_.Open();
    press(Qt::Key_End, Qt::ControlModifier);
    probe.stop();
    EXPECT_TRUE(seen);
    // The last rows are read at their position, past all those before.
    EXPECT_EQ(announced, QString::fromStdString("Reading the rows of " + db_.Path()));
    EXPECT_EQ(query_.RecNo(), 4'000'000);
    EXPECT_EQ(cell(4'000'000 - 1, 0), "2000");
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QProgressDialog*>(widget), nullptr);
    query_.SetReadingHost(Application->Host());
}

TEST_F(GridTest, AssistiveTechnologyReadsEveryRowOfALargeResultAndReadsNoRowForIt) {
    constexpr int kRows = 200'000;
    openLarge(db_, query_, kRows);
    ASSERT_FALSE(query_.AllRowsRead());
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&grid_);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    const size_t read = query_.Result()->RowCount();
    // The table is as long as the grid's bar: the estimate until the count
    // is known, never the screenful the model holds.
    const int estimate = table->rowCount();
    EXPECT_EQ(estimate, grid_.GridModel()->DataSetRows());
    EXPECT_GT(estimate, kRows * 3 / 4);
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(grid->childCount(), (estimate + 1) * 4);
    // Any row answers, with its number in its header: the rows in view and
    // the current row with their text; any other (read already, or not)
    // empty, since its cells may be on the result's file and are not held.
    const int lastInView = grid_.VisibleRowCount() - 1;
    const struct {
        int row;
        QString name, header;
        bool inView;
    } cells[] = {
        {0, "row 1", "row 1, current", true},
        {lastInView, "row " + QString::number(lastInView + 1),
         "row " + QString::number(lastInView + 1), true},
        {static_cast<int>(read) - 1, "", "row " + QString::number(read), false},
        {kRows / 2, "", "row " + QString::number(kRows / 2 + 1), false},
    };
    for (const auto& c : cells) {
        QAccessibleInterface* cell = table->cellAt(c.row, 1);
        ASSERT_NE(cell, nullptr) << c.row;
        EXPECT_EQ(cell->text(QAccessible::Name), c.name) << c.row;
        EXPECT_EQ(cell->tableCellInterface()->rowHeaderCells().at(0)->text(QAccessible::Name),
                  c.header);
        EXPECT_EQ(table->rowDescription(c.row), c.header);
        EXPECT_EQ(cell->state().offscreen, !c.inView) << c.row;
        EXPECT_EQ(grid->indexOfChild(cell), (c.row + 1) * 4 + 2);
        EXPECT_EQ(grid->child((c.row + 1) * 4 + 2), cell);
    }
    EXPECT_EQ(table->cellAt(estimate, 0), nullptr);
    EXPECT_EQ(query_.Result()->RowCount(), read);
    EXPECT_EQ(grid_.GridModel()->Top(), 0);

    // Once the last rows are there the count is exact.
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table->rowCount(), kRows);
    QAccessibleInterface* last = table->cellAt(kRows - 1, 1);
    EXPECT_EQ(last->text(QAccessible::Name), "row " + QString::number(kRows));
    EXPECT_EQ(table->rowDescription(kRows - 1), "row " + QString::number(kRows) + ", current");
    QAccessibleInterface* current = table->cellAt(kRows - 1, grid_.SelectedIndex());
    EXPECT_TRUE(current->tableCellInterface()->isSelected());
    EXPECT_EQ(table->selectedCells(), QList<QAccessibleInterface*>{current});
}

TEST_F(GridTest, CellsAreNumberedRowByRowUpToTheLargestTables) {
    const struct {
        int row, column, columns, index;
    } cases[] = {
        {-1, -1, 3, 0},  // the corner
        {-1, 0, 3, 1},   // the first column header
        {0, -1, 3, 4},   // the first row header
        {0, 0, 3, 5},
        {9'999'999, 2, 3, 40'000'003},
        {99'999'999, 2, 3, 400'000'003},
        {1'000'000'000, 0, 3, std::numeric_limits<int>::max()},  // saturates
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridAccessible::IndexOf(c.row, c.column, c.columns), c.index) << c.row;
}

TEST_F(GridTest, AClosedOrEmptyGridReadsAsATableOfNoRowsUnderItsTitles) {
    for (const char* sql : {"", "select * from new"}) {
        if (*sql != 0) run(sql);
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&grid_);
        QAccessibleTableInterface* table = grid->tableInterface();
        EXPECT_EQ(table->rowCount(), 0) << sql;
        EXPECT_EQ(table->cellAt(0, 0), nullptr);
        EXPECT_EQ(grid->childCount(), 4);
        EXPECT_EQ(grid->child(2)->text(QAccessible::Name), "name");
        EXPECT_EQ(grid->child(2)->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(grid->focusChild(), nullptr);
        EXPECT_TRUE(table->selectedCells().isEmpty());
    }
}

}  // namespace
