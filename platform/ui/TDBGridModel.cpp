/*
 * Presents the data source's dataset to Qt as a table whose columns are the stored columns.
 * reset() looks up each column's field by name, and data() reads cell text straight from the
 * dataset on each call. The TDataLink callbacks turn dataset events into the narrowest Qt notice:
 * a full reset when the dataset opens, closes or changes; header repaints for the indicator when
 * the current row moves; a row repaint when the record changes. Each then emits currentRowChanged
 * or stateChanged, so the grid can move its current cell and redraw the indicator.
 */
#include "TDBGridModel.h"

#include "TDataSet.h"

namespace {

// Number types are right-aligned in their cells; every other type, and a column with no field,
// stays left-aligned.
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

int TDBGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    TDataSet* dataSet = DataSet();
    size_t rows = dataSet != nullptr && dataSet->Active() ? dataSet->RowCount() : 0;
    // A closed dataset, or one with 0 rows, still reports 1 row, so the grid keeps one blank row
    // under its titles.
    return rows == 0 ? 1 : static_cast<int>(rows);
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    TField* field = FieldOf(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            // The blank row needs no special case: with 0 dataset rows, row 0 is not below
            // RowCount() and shows empty text, and a column without a field returns before the
            // dataset is consulted.
            if (field == nullptr || static_cast<size_t>(index.row()) >= DataSet()->RowCount())
                return QString();
            return QString::fromStdString(field->DisplayTextAt(static_cast<size_t>(index.row())));
        }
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
    // The indicator column carries no text; the grid paints its marks.
    if (role == Qt::AccessibleTextRole && section == CurrentRow())
        return QStringLiteral("current row");
    return {};
}

void TDBGridModel::reset() {
    beginResetModel();
    // Every field starts null and stays null while the dataset is closed, so each column then
    // shows empty cells.
    fields_.assign(columns_.size(), nullptr);
    TDataSet* dataSet = DataSet();
    if (dataSet != nullptr && dataSet->Active()) {
        for (size_t i = 0; i < columns_.size(); ++i)
            fields_[i] = dataSet->FindField(columns_[i].FieldName.toStdString());
    }
    endResetModel();
}

void TDBGridModel::ActiveChanged() {
    reset();
    emit stateChanged();
    emit currentRowChanged(CurrentRow(), false);
}

void TDBGridModel::DataSetChanged() {
    reset();
    emit currentRowChanged(CurrentRow(), false);
}

void TDBGridModel::CurrentRowMoved(int from, bool centre) {
    // Repaints the headers of the row left and the row reached, so the indicator mark moves;
    // `from` is used only while it still names a model row.
    if (from >= 0 && from < rowCount()) emit headerDataChanged(Qt::Vertical, from, from);
    int row = CurrentRow();
    if (row >= 0) emit headerDataChanged(Qt::Vertical, row, row);
    emit currentRowChanged(row, centre);
}

void TDBGridModel::RecordChanged(TField* field) {
    int row = CurrentRow();
    if (row < 0 || columns_.empty()) return;
    (void)field;
    // Repaints every column of the current row, whichever field changed.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDBGridModel::EditingChanged() {
    int row = CurrentRow();
    if (row >= 0) emit headerDataChanged(Qt::Vertical, row, row);
    emit stateChanged();
}
