// The dataset's notifications, forwarded to each attached data source on a
// copy of the list, so that a hook that attaches or detaches a source never
// invalidates the round.
#include "data/dataset/DataSourceList.h"

#include <algorithm>

#include "data/dataset/TDataSource.h"

void DataSourceList::Add(TDataSource* source) {
    sources_.push_back(source);
}

void DataSourceList::Remove(TDataSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

template <typename Event>
void DataSourceList::notify(Event event) {
    for (TDataSource* source : std::vector<TDataSource*>(sources_)) event(*source);
}

void DataSourceList::ActiveChanged() {
    notify([](TDataSource& source) { source.activeChanged(); });
}

void DataSourceList::DataSetChanged() {
    notify([](TDataSource& source) { source.dataSetChanged(); });
}

void DataSourceList::RowCountChanged() {
    notify([](TDataSource& source) { source.rowCountChanged(); });
}

void DataSourceList::CurrentRowMoved(int from, bool centre) {
    notify([&](TDataSource& source) { source.currentRowMoved(from, centre); });
}

void DataSourceList::RecordChanged(TField* field) {
    notify([&](TDataSource& source) { source.recordChanged(field); });
}

void DataSourceList::EditingChanged() {
    notify([](TDataSource& source) { source.editingChanged(); });
}

void DataSourceList::DataSetDestroyed() {
    notify([](TDataSource& source) { source.dataSetDestroyed(); });
}
