// TDBGridModel: the rows of a data source as a Qt table model.
//
// The model is the grid's data link: it follows its data source's dataset and
// tells the view exactly what changed, with Qt's begin/end signalling for
// resets and for rows entering or leaving it. Its rows are a window onto the
// dataset's rows: model row r is dataset row Top() + r, and the window holds
// as many rows as the grid can show (SetWindowRows), never running past the
// dataset's last row. The view thus keeps state for a screenful of rows
// whatever the result's size. While the dataset is closed, or open on no
// rows, the model holds one row of empty cells, so a grid keeps its titles
// over one blank row. Columns are the stored columns; a column whose field
// the result lacks shows empty cells and its stored name.
//
// Cell text is read on demand from the dataset's column storage: the model
// keeps no copy of any value. data() only reads what the dataset holds: a
// row not at hand shows empty cells (the grid has the rows it will show made
// at hand before it paints), so data() never reads from a provider, never resets the
// model and never raises. TextAt and RowTitle answer for any row of the
// dataset, for assistive technology (GridAccessible), which sees every row:
// TextAt reads only the rows the window and the current row hold (a row
// elsewhere may lie on the result's temporary file), other rows have empty
// cells; RowTitle gives any row's number and mark ("row 3, current").
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "data/dataset/TDataLink.h"
#include "ui/grid/TColumn.h"

class TDBGridModel : public QAbstractTableModel, public TDataLink {
    Q_OBJECT
public:
    explicit TDBGridModel(QObject* parent = nullptr);

    // The stored columns; setting them resets the model.
    void SetColumns(std::vector<TColumn> columns);
    const std::vector<TColumn>& Columns() const noexcept { return columns_; }
    // Keeps a width the user gave a column, without a reset.
    void SetColumnWidth(int column, int width);
    // The field bound to a column, or null.
    TField* FieldOf(int column) const;
    // The title a column shows: its stored title, its field's name, or its field name.
    QString TitleOf(int column) const;

    // The dataset's current row (from 0), or -1 when the dataset is closed or empty.
    int CurrentRow() const noexcept;
    // The number of rows the grid shows and its scroll bar covers: the
    // dataset's row count (exact once every row is read, an estimate until
    // then), 0 while closed. The one place the grid asks.
    int DataSetRows() const noexcept;

    // The dataset row shown by model row 0.
    int Top() const noexcept { return top_; }
    // Moves the window so that dataset row `top` comes first, kept within
    // the rows there are, telling the view exactly which rows came, went or
    // now show other values; rows not read yet must be read by the caller.
    void SetTop(int top);
    // How many rows the window holds at most (at least 1).
    void SetWindowRows(int rows);
    int WindowRows() const noexcept { return windowRows_; }
    // The model row that shows dataset row `row`, or -1 outside the window.
    int ModelRowOf(int row) const noexcept;
    // The model row of the current row, or -1 when it is outside the window.
    int CurrentModelRow() const noexcept { return ModelRowOf(CurrentRow()); }
    // Whether the dataset is open.
    bool IsOpen() const noexcept { return Active(); }

    // The text of dataset row `row` in `column`, where the row is in the
    // window or current; empty where the column has no field, the row is not
    // read yet or lies elsewhere. Reads nothing.
    QString TextAt(int row, int column) const;
    // What the indicator says of dataset row `row`: "row 3", "row 3,
    // current", "row 3, current, being edited", "new row, current".
    QString RowTitle(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The dataset's current row moved to `row`; `centre` asks for it to be
    // brought near the middle of the visible rows.
    void currentRowChanged(int row, bool centre);
    // The dataset's state changed (the indicator's mark).
    void stateChanged();
    // The row count to show changed; the window's rows are as they were.
    void rowCountChanged();

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RowCountChanged() override;
    void CurrentRowMoved(int from, bool centre) override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;

private:
    void reset();
    // The first row the window may start at for `rows` window rows.
    int clampedTop(int top) const noexcept;
    // The model's row count for a window starting at `top`.
    int rowsFrom(int top) const noexcept;

    std::vector<TColumn> columns_;
    // The field of each column, found by name once per reset.
    std::vector<TField*> fields_;
    int top_ = 0;
    int windowRows_ = 1;
    int rows_ = 1;  // the row count last reported to the view
};
