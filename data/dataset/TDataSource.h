// TDataSource: hands one dataset to the controls linked to it.
//
// It forwards each change of its dataset to every link, in the order the
// links attached. AutoEdit lets typing into a control start editing the row.
#pragma once

#include <vector>

class TDataSet;
class TDataLink;
class TField;

class TDataSource {
public:
    TDataSource() = default;
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    bool AutoEdit = true;

    TDataSet* DataSet() const noexcept { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);

private:
    friend class TDataLink;
    friend class DataSourceList;

    void addLink(TDataLink* link);
    void removeLink(TDataLink* link);

    // Called by the dataset's DataSourceList.
    void activeChanged();
    void dataSetChanged();
    void rowCountChanged();
    void currentRowMoved(int from, bool centre);
    void recordChanged(TField* field);
    void editingChanged();
    void dataSetDestroyed();

    template <typename Hook>
    void forEachLink(Hook hook);

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};
