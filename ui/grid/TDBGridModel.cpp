// The grid's model: cell text and alignment read from the dataset's own
// storage, and the dataset's changes turned into Qt's model signals. No
// member reads from a provider; a row not read yet shows empty cells.
#include "ui/grid/TDBGridModel.h"

#include <algorithm>

#include "data/dataset/TDataSet.h"

namespace {

bool isNumber(TFieldType type) {
    switch (type) {
        case TFieldType::ftShortint:
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
        case TFieldType::ftAutoInc:
        case TFieldType::ftFloat:
        case TFieldType::ftBCD:
        case TFieldType::ftCurrency:
            return true;
        default:
            return false;
    }
}

}  // namespace

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TDBGridModel::SetColumns(std::vector<TColumn> columns) {
    columns_ = std::move(columns);
    reset();
}

void TDBGridModel::SetColumnWidth(int column, int width) {
    if (column >= 0 && column < static_cast<int>(columns_.size()))
        columns_[static_cast<size_t>(column)].Width = width;
}

TField* TDBGridModel::FieldOf(int column) const {
    if (column < 0 || column >= static_cast<int>(fields_.size())) return nullptr;
    return fields_[static_cast<size_t>(column)];
}

QString TDBGridModel::TitleOf(int column) const {
    const TColumn& stored = columns_.at(static_cast<size_t>(column));
    if (!stored.Title.isEmpty()) return stored.Title;
    if (TField* field = FieldOf(column)) return QString::fromStdString(field->FieldName());
    return stored.FieldName;
}

int TDBGridModel::CurrentRow() const noexcept {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr) return -1;
    auto row = dataSet->CurrentRow();
    return row ? static_cast<int>(*row) : -1;
}

int TDBGridModel::DataSetRows() const noexcept {
    TDataSet* dataSet = DataSet();
    return dataSet != nullptr && dataSet->Active() ? static_cast<int>(dataSet->ShownRowCount()) : 0;
}

int TDBGridModel::ModelRowOf(int row) const noexcept {
    if (row < top_ || row >= DataSetRows()) return -1;
    return row - top_ < rows_ ? row - top_ : -1;
}

int TDBGridModel::clampedTop(int top) const noexcept {
    return std::clamp(top, 0, std::max(0, DataSetRows() - 1));
}

int TDBGridModel::rowsFrom(int top) const noexcept {
    int rows = DataSetRows();
    return rows == 0 ? 1 : std::min(windowRows_, rows - top);
}

void TDBGridModel::SetWindowRows(int rows) {
    windowRows_ = std::max(1, rows);
    SetTop(top_);
}

void TDBGridModel::SetTop(int top) {
    top = clampedTop(top);
    const bool moved = top != top_;
    top_ = top;
    const int rows = rowsFrom(top);
    if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    } else if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
    if (!moved) return;
    // The rows that stayed now show other dataset rows.
    if (!columns_.empty()) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    TField* field = FieldOf(index.column());
    switch (role) {
        case Qt::DisplayRole:
            // Only rows already read are shown: the grid has the rows it
            // shows read before it paints, and a paint never reads on.
            return TextAt(top_ + index.row(), index.column());
        case Qt::TextAlignmentRole: {
            bool right = field != nullptr && isNumber(field->DataType());
            return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
        }
        default:
            return {};
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount()) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return TitleOf(section);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
        return {};
    }
    // The indicator column shows no text, only the grid's marks; read aloud
    // it gives the row's number and what its mark says.
    if (role != Qt::AccessibleTextRole || section < 0 || top_ + section >= DataSetRows()) return {};
    return RowTitle(top_ + section);
}

QString TDBGridModel::TextAt(int row, int column) const {
    TField* field = FieldOf(column);
    const ResultSet* result = DataSet() != nullptr ? DataSet()->Result() : nullptr;
    // Only the rows the grid and the dataset hold may be read: another row's
    // cells may lie on the result's temporary file.
    const bool held = row == CurrentRow() || (row >= top_ && row - top_ < rows_);
    if (field == nullptr || result == nullptr || row < 0 || !held ||
        !result->Holds(static_cast<size_t>(row)))
        return QString();
    return QString::fromStdString(field->DisplayTextAt(static_cast<size_t>(row)));
}

QString TDBGridModel::RowTitle(int row) const {
    if (row < 0 || row != CurrentRow()) return QStringLiteral("row %1").arg(row + 1);
    switch (DataSet()->State()) {
        case TDataSetState::dsInsert:
            return QStringLiteral("new row, current");
        case TDataSetState::dsEdit:
            return QStringLiteral("row %1, current, being edited").arg(row + 1);
        default:
            return QStringLiteral("row %1, current").arg(row + 1);
    }
}

void TDBGridModel::reset() {
    beginResetModel();
    fields_.assign(columns_.size(), nullptr);
    TDataSet* dataSet = DataSet();
    if (dataSet != nullptr && dataSet->Active()) {
        for (size_t i = 0; i < columns_.size(); ++i)
            fields_[i] = dataSet->FindField(columns_[i].FieldName.toStdString());
    }
    top_ = clampedTop(top_);
    rows_ = rowsFrom(top_);
    endResetModel();
}

void TDBGridModel::ActiveChanged() {
    top_ = 0;  // a result opens at its first row
    reset();
    emit stateChanged();
    emit currentRowChanged(CurrentRow(), false);
}

void TDBGridModel::DataSetChanged() {
    reset();
    emit currentRowChanged(CurrentRow(), false);
}

void TDBGridModel::RowCountChanged() {
    // The window keeps its rows; only rows past the new end go, or rows come
    // where the window had room.
    SetTop(top_);
    emit rowCountChanged();
}

void TDBGridModel::CurrentRowMoved(int from, bool centre) {
    // The marks of both rows change where they are shown; the grid then
    // brings the window to the new current row.
    int before = ModelRowOf(from);
    if (before >= 0) emit headerDataChanged(Qt::Vertical, before, before);
    int now = CurrentModelRow();
    if (now >= 0) emit headerDataChanged(Qt::Vertical, now, now);
    emit currentRowChanged(CurrentRow(), centre);
}

void TDBGridModel::RecordChanged(TField* field) {
    (void)field;
    int row = CurrentModelRow();
    if (row < 0 || columns_.empty()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDBGridModel::EditingChanged() {
    int row = CurrentModelRow();
    if (row >= 0) emit headerDataChanged(Qt::Vertical, row, row);
    emit stateChanged();
}
