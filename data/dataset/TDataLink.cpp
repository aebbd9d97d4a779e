// A link's attachment to its data source: each side detaches the other, so
// either may go first.
#include "data/dataset/TDataLink.h"

#include "data/dataset/TDataSet.h"
#include "data/dataset/TDataSource.h"

TDataLink::~TDataLink() {
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* dataSource) {
    if (dataSource == dataSource_) return;
    if (dataSource_ != nullptr) dataSource_->removeLink(this);
    dataSource_ = dataSource;
    if (dataSource_ != nullptr) dataSource_->addLink(this);
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const noexcept {
    return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Active() const noexcept {
    TDataSet* dataSet = DataSet();
    return dataSet != nullptr && dataSet->Active();
}
