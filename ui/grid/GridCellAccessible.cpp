// A cell of the grid's table for assistive technology: its name, role,
// state and place on screen, read from the grid's model without reading any
// row.
#include "ui/grid/GridCellAccessible.h"

#include <QHeaderView>

#include "ui/grid/GridAccessible.h"
#include "ui/grid/TDBGrid.h"
#include "ui/grid/TDBGridModel.h"

// The grid is held through a QPointer, so a cell that outlives its grid sees null: it reports
// itself invalid and gives an empty name, rect and window.
GridCellAccessible::GridCellAccessible(TDBGrid* grid, int row, int column)
    : grid_(grid), row_(row), column_(column) {}

bool GridCellAccessible::isValid() const {
    return grid_ != nullptr;
}

QWindow* GridCellAccessible::window() const {
    return grid_ != nullptr ? grid_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* GridCellAccessible::parent() const {
    return grid_ != nullptr ? QAccessible::queryAccessibleInterface(grid_) : nullptr;
}

// Only the Name text is given. A column at or past the model's count names nothing. The corner
// (-1, -1) is empty, a column header gives its column's title, and a row header gives the model's
// row title.
QString GridCellAccessible::text(QAccessible::Text type) const {
    if (type != QAccessible::Name || grid_ == nullptr) return {};
    const TDBGridModel* model = grid_->GridModel();
    if (column_ >= model->columnCount()) return {};
    if (row_ < 0) return column_ < 0 ? QString() : model->TitleOf(column_);
    if (column_ < 0) return model->RowTitle(row_);
    return model->TextAt(row_, column_);
}

// A header row (-1) stands on model row 0 and the row-header column on column 0. A negative model
// row means the dataset row lies outside the window, which gives an invalid index.
QModelIndex GridCellAccessible::shown() const {
    const TDBGridModel* model = grid_->GridModel();
    const int row = row_ < 0 ? 0 : model->ModelRowOf(row_);
    if (row < 0) return {};
    return model->index(row, column_ < 0 ? 0 : column_);
}

// Data cells take the view's visual rect, mapped from viewport to global coordinates. A header
// takes its section's span along the header and the header's full thickness across it. For a row
// header, the section is the model row, not the dataset row.
QRect GridCellAccessible::rect() const {
    if (grid_ == nullptr) return {};
    const QModelIndex index = shown();
    if (!index.isValid()) return {};
    if (row_ >= 0 && column_ >= 0) {
        const QRect cell = grid_->visualRect(index);
        return QRect(grid_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QHeaderView* header = row_ < 0 ? grid_->horizontalHeader() : grid_->verticalHeader();
    if (row_ < 0 && column_ < 0) return {};
    const int section = row_ < 0 ? column_ : index.row();
    const int start = header->sectionViewportPosition(section);
    const QRect place = header->orientation() == Qt::Horizontal
                            ? QRect(start, 0, header->sectionSize(section), header->height())
                            : QRect(0, start, header->width(), header->sectionSize(section));
    return QRect(header->viewport()->mapToGlobal(place.topLeft()), place.size());
}

QAccessible::Role GridCellAccessible::role() const {
    if (row_ < 0) return QAccessible::ColumnHeader;
    if (column_ < 0) return QAccessible::RowHeader;
    return QAccessible::Cell;
}

// Matches the dataset row against the model's current row and the column against the grid's
// selected column.
bool GridCellAccessible::isCurrent() const {
    return grid_ != nullptr && row_ >= 0 && row_ == grid_->GridModel()->CurrentRow() &&
           column_ == grid_->SelectedIndex();
}

QAccessible::State GridCellAccessible::state() const {
    QAccessible::State state;
    if (grid_ == nullptr) {
        state.invalid = true;
        return state;
    }
    // A row outside the window is there, scrolled out of view.
    state.offscreen = !shown().isValid();
    // Headers carry only the invalid and offscreen states; focus, selection and editing belong to
    // data cells.
    if (row_ < 0 || column_ < 0) return state;
    state.focusable = true;
    state.selectable = true;
    state.selected = isCurrent();
    // A cell is focused only while the grid itself has the focus, as well as being current.
    state.focused = isCurrent() && grid_->hasFocus();
    state.editable = grid_->CellTakesChanges(column_);
    return state;
}

void* GridCellAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

bool GridCellAccessible::isSelected() const {
    return isCurrent();
}

// Gives the table's own kept header interface, not a new one. Headers have no headers, and a
// parent that is not a GridAccessible gives none.
QList<QAccessibleInterface*> GridCellAccessible::columnHeaderCells() const {
    auto* table = dynamic_cast<GridAccessible*>(parent());
    if (table == nullptr || row_ < 0 || column_ < 0) return {};
    return {table->Cell(-1, column_)};
}

QList<QAccessibleInterface*> GridCellAccessible::rowHeaderCells() const {
    auto* table = dynamic_cast<GridAccessible*>(parent());
    if (table == nullptr || row_ < 0 || column_ < 0) return {};
    return {table->Cell(row_, -1)};
}
