// TDBGridModel: the rows of a data source as a Qt table model.
//
// The model is the grid's data link: it follows its data source's dataset and
// tells the view exactly what changed, with Qt's begin/end signalling for
// resets. Rows are the dataset's rows; while the dataset is closed, or open
// on no rows, the model still holds one row of empty cells, so a grid keeps
// its titles over one blank row. Columns are the stored columns; a column
// whose field the result lacks shows empty cells and its stored name.
//
// Cell text is read on demand from the dataset's column storage: the model
// keeps no copy of any value, so a million rows cost nothing here.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "TColumn.h"
#include "TDataLink.h"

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

    // The dataset's current row, or -1 when the dataset is closed or empty.
    int CurrentRow() const noexcept;
    // Whether the dataset is open.
    bool IsOpen() const noexcept { return Active(); }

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

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void CurrentRowMoved(int from, bool centre) override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;

private:
    void reset();

    std::vector<TColumn> columns_;
    // The field of each column, found by name once per reset.
    std::vector<TField*> fields_;
};
