// TDataLink: how a control follows a dataset through a TDataSource.
//
// A link attaches to one data source; the data source calls the link's hooks
// after every change of the dataset, in the order they happen. A link may be
// destroyed before or after its source: each side detaches the other.
#pragma once

class TDataSource;
class TDataSet;
class TField;

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const noexcept { return dataSource_; }
    void SetDataSource(TDataSource* dataSource);
    // The linked dataset, or null.
    TDataSet* DataSet() const noexcept;
    // Whether the linked dataset is open.
    bool Active() const noexcept;

protected:
    friend class TDataSource;

    // The dataset opened or closed, or the link got another source.
    virtual void ActiveChanged() {}
    // The rows may all differ: re-read everything shown.
    virtual void DataSetChanged() {}
    // The row count to show (TDataSet::ShownRowCount) changed; the rows
    // already shown are as they were.
    virtual void RowCountChanged() {}
    // The current row moved from row `from` (from 0, or -1 for none). When
    // `centre` is set the move was a jump that should bring the new current row
    // near the middle of what is shown.
    virtual void CurrentRowMoved(int from, bool centre) {
        (void)from;
        (void)centre;
    }
    // One value of the current row changed (field null: the whole row).
    virtual void RecordChanged(TField* field) { (void)field; }
    // The dataset went into or out of editing or inserting.
    virtual void EditingChanged() {}

private:
    TDataSource* dataSource_ = nullptr;
};
