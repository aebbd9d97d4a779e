// The data source between one dataset and its links: it passes each of the
// dataset's news to every link attached, on a copy of the list.
#include "data/dataset/TDataSource.h"

#include <algorithm>

#include "data/dataset/TDataLink.h"
#include "data/dataset/TDataSet.h"

TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    // Links outlive their source only as detached links.
    for (TDataLink* link : std::vector<TDataLink*>(links_)) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_ != nullptr) dataSet_->removeDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) dataSet_->addDataSource(this);
    activeChanged();
}

void TDataSource::addLink(TDataLink* link) {
    links_.push_back(link);
}

void TDataSource::removeLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

template <typename Hook>
void TDataSource::forEachLink(Hook hook) {
    // A hook may attach or detach links; work on a copy of the list.
    for (TDataLink* link : std::vector<TDataLink*>(links_)) {
        if (std::find(links_.begin(), links_.end(), link) != links_.end()) hook(link);
    }
}

void TDataSource::activeChanged() {
    forEachLink([](TDataLink* link) { link->ActiveChanged(); });
}

void TDataSource::dataSetChanged() {
    forEachLink([](TDataLink* link) { link->DataSetChanged(); });
}

void TDataSource::rowCountChanged() {
    forEachLink([](TDataLink* link) { link->RowCountChanged(); });
}

void TDataSource::currentRowMoved(int from, bool centre) {
    forEachLink([&](TDataLink* link) { link->CurrentRowMoved(from, centre); });
}

void TDataSource::recordChanged(TField* field) {
    forEachLink([&](TDataLink* link) { link->RecordChanged(field); });
}

void TDataSource::editingChanged() {
    forEachLink([](TDataLink* link) { link->EditingChanged(); });
}

void TDataSource::dataSetDestroyed() {
    dataSet_ = nullptr;
    activeChanged();
}
