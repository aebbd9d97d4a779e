// GridCellAccessible: one cell of a data grid as assistive technology reads
// it, a data cell or a header, by its dataset row and column (GridAccessible).
//
// A data cell is named by its text (empty for an empty cell or a row not
// read yet); a column header by its column's title, a row header by what the
// indicator says of its row ("row 3, current"), the corner by nothing. Its
// headers are the table's own kept interfaces. It reads only what the grid
// holds, and outlives neither the grid nor the reset of its rows.
#pragma once

#include <QAccessible>
#include <QPointer>

class TDBGrid;

class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // `row` -1 is the header row, `column` -1 the row headers.
    GridCellAccessible(TDBGrid* grid, int row, int column);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override;
    // Cells change through the grid's editor only.
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableCellInterface
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Whether this is the grid's current cell.
    bool isCurrent() const;
    // The cell's place in the model's window, or an invalid index outside it.
    QModelIndex shown() const;

    QPointer<TDBGrid> grid_;
    int row_;
    int column_;
};
