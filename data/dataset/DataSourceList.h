// DataSourceList: the data sources attached to one dataset, and the news
// the dataset sends them.
//
// Each notification reaches every source attached when it was sent, in the
// order they attached. A round goes over the list as it was when the round
// began, so a hook may attach or detach sources.
#pragma once

#include <vector>

class TDataSource;
class TField;

class DataSourceList {
public:
    void Add(TDataSource* source);
    void Remove(TDataSource* source);

    // The dataset opened or closed.
    void ActiveChanged();
    // The rows may all differ.
    void DataSetChanged();
    // The row count to show changed.
    void RowCountChanged();
    // The current row moved from row `from` (-1: none); `centre` for a jump.
    void CurrentRowMoved(int from, bool centre);
    // One value of the current row changed (null: the whole row).
    void RecordChanged(TField* field);
    // The dataset went into or out of editing or inserting.
    void EditingChanged();
    // The dataset is going: every source lets go of it.
    void DataSetDestroyed();

private:
    template <typename Event>
    void notify(Event event);

    std::vector<TDataSource*> sources_;
};
