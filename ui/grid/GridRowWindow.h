// GridRowWindow: which of its dataset's rows a data grid shows, and the
// scroll bar over all of them.
//
// The grid's model holds a window of rows (TDBGridModel::Top, WindowRows);
// this part decides where the window stands and keeps the bar in step: the
// bar covers every row the model counts (TDBGridModel::DataSetRows, the one
// place the grid asks its dataset how many rows there are), its value is the
// top row and its page the rows that fit whole. Every move of the window
// (scrolling, a resize, following the current row, a reset) goes through
// ScrollTo, which has the dataset make the rows coming into view at hand
// first (TDataSet::ShowRows), so a paint only ever shows rows that are held. A failed read is shown
// by the application's error handling; the dataset has cut its count by then.
#pragma once

#include <QObject>

class QTableView;
class QScrollBar;
class TDBGridModel;

class GridRowWindow : public QObject {
    Q_OBJECT
public:
    // The bar is made a child of `view`, hidden; the grid places and shows it.
    GridRowWindow(QTableView& view, TDBGridModel& model);

    QScrollBar* Bar() const noexcept { return bar_; }
    // How many whole rows fit in the view's cells (at least 1).
    int VisibleRows() const;

    // Sizes the window to the rows that show, the last perhaps in part.
    void Fit();
    // Shows dataset row `top` first, kept so that no row is shown past the
    // last one, reading the rows that come into view first.
    void ScrollTo(int top);
    // Brings the current row `row` into view: a jump (`centre`) near the
    // middle, a step just whole. No row (-1) leaves the window where it is.
    void Follow(int row, bool centre);

signals:
    // The window was set: the grid puts its current cell and editor in place.
    void Moved();

private:
    // The highest top row: the last row shows at the bottom.
    int maxTop() const;

    QTableView& view_;
    TDBGridModel& model_;
    QScrollBar* bar_;
    bool syncing_ = false;  // the bar is being set from the window
};
