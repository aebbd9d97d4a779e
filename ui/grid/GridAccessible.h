// GridAccessible: a data grid as assistive technology reads it, a table of
// all of its dataset's rows.
//
// The grid's model holds only the rows in view; this table holds every row
// the grid counts (TDBGridModel::DataSetRows: exact where the count is known,
// the estimate until then) and its stored columns, so a reader learns the
// table's size and reaches any row by its number. Its children are the cells
// row by row, headers first: child (row + 1) * (columns + 1) + column + 1 is
// the cell of dataset row `row` and `column`, row -1 the column headers and
// column -1 the row headers (IndexOf). A cell is named by its text alone (an
// empty cell's name is empty); its column comes from its column header, its
// row from its row header ("row 3, current"). A cell outside the rows in
// view and the current row has an empty name, its row header its number:
// its row may not be read yet, or lie on the result's temporary file, and
// no answer reads anything, from a provider or a file, or moves the grid.
//
// The current cell is the focus child while the grid has the focus; the grid
// tells assistive technology of it on every move (TDBGrid). Cell interfaces
// are made on demand and kept, registered with Qt, until the model is reset
// (a result closed, opened or re-read), when every one goes; the kept ones
// are bounded, the current cell's staying. A kept cell whose text changes
// (a value put into its field, a row header's mark) tells assistive
// technology its new name, so that a reader's copy of it stays true.
#pragma once

#include <QAccessibleWidget>
#include <unordered_map>

class TDBGrid;

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(TDBGrid* grid);
    ~GridAccessible() override;
    GridAccessible(const GridAccessible&) = delete;
    GridAccessible& operator=(const GridAccessible&) = delete;

    // Makes every TDBGrid read as a GridAccessible; once per program.
    static void Install();
    // The child index of the cell of dataset row `row` (-1: the column
    // headers) and `column` (-1: the row headers) in a table of `columns`
    // columns; saturates at the largest int.
    static int IndexOf(int row, int column, int columns);

    TDBGrid* Grid() const;
    // The kept interface of that cell, made where there is none.
    QAccessibleInterface* Cell(int row, int column) const;

    // QAccessibleInterface
    QAccessible::Role role() const override { return QAccessible::Table; }
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* child(int index) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    // The grid selects its current cell alone, moved by its own keys.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Qt tells of the rows in view; the cells here are the dataset's, which
    // a reset alone renumbers.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // Drops every kept cell interface, or all but the current cell's.
    void forgetCells(bool keepCurrent) const;
    // Tells of the new names of the kept cells of model rows `first` to
    // `last` in `columns` (-1 alone: the row headers).
    void renamed(int first, int last, int firstColumn, int lastColumn) const;

    // The kept cells by (row + 1) << 32 | (column + 1).
    mutable std::unordered_map<quint64, QAccessible::Id> cells_;
    QMetaObject::Connection reset_, values_, headers_;
};
