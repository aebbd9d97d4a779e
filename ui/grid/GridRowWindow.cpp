// Placing the grid's window of rows, and its scroll bar: the rows to show
// are read before the model shows them, the top row never runs past the
// last screenful, and the bar's range and value always match the window.
#include "ui/grid/GridRowWindow.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

#include "data/dataset/TDataSet.h"
#include "ui/errors/ErrorHandling.h"
#include "ui/grid/TDBGridModel.h"

namespace {

int rowHeight(const QTableView& view) {
    return view.verticalHeader()->defaultSectionSize();
}

}  // namespace

GridRowWindow::GridRowWindow(QTableView& view, TDBGridModel& model)
    : QObject(&view), view_(view), model_(model), bar_(new QScrollBar(Qt::Vertical, &view)) {
    bar_->hide();
    bar_->setSingleStep(1);
    connect(bar_, &QScrollBar::valueChanged, this, [this](int top) {
        if (!syncing_) ScrollTo(top);
    });
}

int GridRowWindow::VisibleRows() const {
    const int height = rowHeight(view_);
    return height > 0 ? std::max(1, view_.viewport()->height() / height) : 1;
}

int GridRowWindow::maxTop() const {
    return std::max(0, model_.DataSetRows() - VisibleRows());
}

void GridRowWindow::Fit() {
    const int height = rowHeight(view_);
    const int rows =
        height > 0 ? std::max(1, (view_.viewport()->height() + height - 1) / height) : 1;
    model_.SetWindowRows(rows);
    ScrollTo(model_.Top());
}

void GridRowWindow::ScrollTo(int top) {
    TDataSet* dataSet = model_.DataSet();
    top = std::clamp(top, 0, maxTop());
    if (dataSet != nullptr && dataSet->Active() && !dataSet->AllRowsRead()) {
        // Far on, the rows come with the exact count, which may move the
        // last screenful: then the rows of the screenful it moved to.
        auto show = [&] {
            Guarded([&] {
                dataSet->ShowRows(static_cast<size_t>(top),
                                  static_cast<size_t>(model_.WindowRows()));
            });
        };
        show();
        const int kept = std::clamp(top, 0, maxTop());
        if (kept != top && dataSet->Active()) {
            top = kept;
            show();
        }
        top = std::clamp(top, 0, maxTop());
    }
    // The rows shown are at hand before anything paints them.
    if (dataSet != nullptr && dataSet->Active())
        Guarded([&] {
            dataSet->HoldRows(static_cast<size_t>(top), static_cast<size_t>(model_.WindowRows()));
        });
    model_.SetTop(top);
    syncing_ = true;
    bar_->setRange(0, maxTop());
    bar_->setPageStep(VisibleRows());
    bar_->setValue(model_.Top());
    syncing_ = false;
    emit Moved();
}

void GridRowWindow::Follow(int row, bool centre) {
    if (row < 0) {
        emit Moved();
        return;
    }
    const int shown = VisibleRows();
    int top = model_.Top();
    if (centre) {
        top = row - (shown - 1) / 2;
    } else if (row < top) {
        top = row;
    } else if (row >= top + shown) {
        top = row - shown + 1;
    }
    ScrollTo(top);
}
