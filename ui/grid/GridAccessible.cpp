// The grid's table for assistive technology: the child numbering over the
// dataset's rows, the kept cell interfaces and their end, and the factory
// that makes a grid read this way.
#include "ui/grid/GridAccessible.h"

#include <QHeaderView>
#include <limits>

#include "ui/grid/GridCellAccessible.h"
#include "ui/grid/TDBGrid.h"
#include "ui/grid/TDBGridModel.h"

namespace {

// Enough for every cell a reader visits around the current one; past it the
// kept cells go, so that walking a large table holds no interface per row.
constexpr size_t kKeptCells = 4096;

// Packs row + 1 into the upper 32 bits and column + 1 into the lower, so the header row and column
// (-1) become 0: row 0, column 2 gives 1 << 32 | 3.
quint64 KeyOf(int row, int column) {
    return static_cast<quint64>(static_cast<quint32>(row + 1)) << 32 |
           static_cast<quint32>(column + 1);
}

// Returns null for any other class name, leaving the object to other factories.
QAccessibleInterface* GridFactory(const QString& className, QObject* object) {
    auto* grid = qobject_cast<TDBGrid*>(object);
    if (className != QLatin1String("TDBGrid") || grid == nullptr) return nullptr;
    return new GridAccessible(grid);
}

}  // namespace

GridAccessible::GridAccessible(TDBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {
    const TDBGridModel* model = grid->GridModel();
    // These connections have no context object, so they are kept for the destructor to cut; a
    // reset drops every kept cell, and changed values or vertical headers rename the kept cells
    // they cover, a row header's cell being column -1.
    reset_ =
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { forgetCells(false); });
    values_ = QObject::connect(model, &QAbstractItemModel::dataChanged,
                               [this](const QModelIndex& from, const QModelIndex& to) {
                                   renamed(from.row(), to.row(), from.column(), to.column());
                               });
    headers_ = QObject::connect(model, &QAbstractItemModel::headerDataChanged,
                                [this](Qt::Orientation orientation, int first, int last) {
                                    if (orientation == Qt::Vertical) renamed(first, last, -1, -1);
                                });
}

GridAccessible::~GridAccessible() {
    // Cutting the connections first keeps a model signal from reaching this object while it is
    // destroyed.
    for (const auto& connection : {reset_, values_, headers_}) QObject::disconnect(connection);
    forgetCells(false);
}

void GridAccessible::renamed(int first, int last, int firstColumn, int lastColumn) const {
    if (cells_.empty()) return;
    const int top = Grid()->GridModel()->Top();
    // Model rows count from Top: with Top 100, model rows 2 to 3 are dataset rows 102 and 103.
    // Only cells already kept are told; none is made here.
    for (int row = top + first; row <= top + last; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            auto kept = cells_.find(KeyOf(row, column));
            if (kept == cells_.end()) continue;
            QAccessibleInterface* cell = QAccessible::accessibleInterface(kept->second);
            if (cell == nullptr) continue;
            QAccessibleEvent event(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void GridAccessible::Install() {
    QAccessible::installFactory(&GridFactory);
}

int GridAccessible::IndexOf(int row, int column, int columns) {
    // Row-major with the header row and column first: with 3 columns, row 0, column 0 is 1 × 4 + 1
    // = 5 and the corner is 0; capped at the int maximum, as childCount is.
    const qint64 index = (static_cast<qint64>(row) + 1) * (columns + 1) + column + 1;
    return static_cast<int>(std::min<qint64>(index, std::numeric_limits<int>::max()));
}

TDBGrid* GridAccessible::Grid() const {
    return static_cast<TDBGrid*>(widget());
}

QAccessibleInterface* GridAccessible::Cell(int row, int column) const {
    const quint64 key = KeyOf(row, column);
    // Cells are kept by registered id, not by pointer, so one deleted elsewhere no longer resolves
    // and is made anew.
    if (auto kept = cells_.find(key); kept != cells_.end()) {
        // Whoever asked for it may have deleted it since.
        if (QAccessibleInterface* cell = QAccessible::accessibleInterface(kept->second))
            return cell;
        cells_.erase(kept);
    }
    // At the cap all kept cells but the current one are deleted, so the store never holds more
    // than kKeptCells.
    if (cells_.size() >= kKeptCells) forgetCells(true);
    auto* cell = new GridCellAccessible(Grid(), row, column);
    cells_.emplace(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

void GridAccessible::forgetCells(bool keepCurrent) const {
    // The grid is gone when Qt deletes its interface: only the kept ones
    // are asked then.
    const quint64 current =
        keepCurrent ? KeyOf(Grid()->GridModel()->CurrentRow(), Grid()->SelectedIndex()) : 0;
    for (auto kept = cells_.begin(); kept != cells_.end();) {
        if (keepCurrent && kept->first == current) {
            ++kept;
            continue;
        }
        // A cell already deleted elsewhere is only dropped from the store.
        if (QAccessible::accessibleInterface(kept->second) != nullptr)
            QAccessible::deleteAccessibleInterface(kept->second);
        kept = cells_.erase(kept);
    }
}

int GridAccessible::childCount() const {
    // A header row and a header column come on top of the dataset's cells.
    const qint64 cells = (static_cast<qint64>(rowCount()) + 1) * (columnCount() + 1);
    return static_cast<int>(std::min<qint64>(cells, std::numeric_limits<int>::max()));
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Only a cell whose parent is this grid's interface gets an index; any other child gives -1.
    const QAccessibleTableCellInterface* cell =
        child != nullptr && child->parent() != nullptr && child->parent()->object() == object()
            ? const_cast<QAccessibleInterface*>(child)->tableCellInterface()
            : nullptr;
    if (cell == nullptr) return -1;
    return IndexOf(cell->rowIndex(), cell->columnIndex(), columnCount());
}

QAccessibleInterface* GridAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    const int across = columnCount() + 1;
    // Inverts IndexOf: with 3 columns, index 5 gives row 5 / 4 - 1 = 0 and column 5 % 4 - 1 = 0.
    return Cell(index / across - 1, index % across - 1);
}

QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
    const TDBGrid* grid = Grid();
    const QPoint inCells = grid->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = grid->indexAt(inCells);
    if (!index.isValid() || !grid->viewport()->rect().contains(inCells)) return nullptr;
    // indexAt answers in model rows, which start at Top; a row past the dataset's end has no cell.
    const int row = grid->GridModel()->Top() + index.row();
    return row < rowCount() ? Cell(row, index.column()) : nullptr;
}

QAccessibleInterface* GridAccessible::focusChild() const {
    const TDBGrid* grid = Grid();
    const int row = grid->GridModel()->CurrentRow();
    // There is a focused cell only while the grid has the focus, a current row exists and the
    // selected column lies within the model's columns.
    if (!grid->hasFocus() || row < 0 || grid->SelectedIndex() >= columnCount()) return nullptr;
    return Cell(row, grid->SelectedIndex());
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    return Cell(row, column);
}

int GridAccessible::selectedCellCount() const {
    return selectedCells().size();
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
    const int row = Grid()->GridModel()->CurrentRow();
    // At most one cell is selected: the current one, under focusChild's conditions except the
    // focus.
    if (row < 0 || Grid()->SelectedIndex() >= columnCount()) return {};
    return {Cell(row, Grid()->SelectedIndex())};
}

QString GridAccessible::columnDescription(int column) const {
    if (column < 0 || column >= columnCount()) return {};
    return Grid()->GridModel()->TitleOf(column);
}

QString GridAccessible::rowDescription(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return Grid()->GridModel()->RowTitle(row);
}

int GridAccessible::columnCount() const {
    return Grid()->GridModel()->columnCount();
}

int GridAccessible::rowCount() const {
    // Counts the whole dataset's rows, not the model's, whose row numbers start at Top.
    return Grid()->GridModel()->DataSetRows();
}
