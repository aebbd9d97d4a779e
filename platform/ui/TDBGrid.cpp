#include "TDBGrid.h"

#include <QHeaderView>
#include <QDynamicPropertyChangeEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include "TDBGridModel.h"
#include "TDataSet.h"
#include "TDataSource.h"
#include "TIndicatorHeader.h"

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TDBGridModel(this)), indicator_(new TIndicatorHeader(this)) {
    setVerticalHeader(indicator_);
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);  // Tab is handled here, see keyPressEvent
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(1);
    connect(model_, &TDBGridModel::currentRowChanged, this, &TDBGrid::followDataSet);
    connect(model_, &TDBGridModel::stateChanged, this, &TDBGrid::updateLayoutForState);
    connect(model_, &QAbstractItemModel::modelReset, this, &TDBGrid::applyColumnWidths);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // A width the user gave stays for the rest of the run.
        if (!sizingColumns_) model_->SetColumnWidth(column, size);
    });
    SetOptions(DefaultOptions);
    updateLayoutForState();
}

TDBGrid::~TDBGrid() { model_->SetDataSource(nullptr); }

TDataSource* TDBGrid::DataSource() const { return model_->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* dataSource) { model_->SetDataSource(dataSource); }

TDataSet* TDBGrid::DataSet() const { return model_->DataSet(); }

void TDBGrid::SetColumns(const std::vector<TColumn>& columns) { model_->SetColumns(columns); }

const std::vector<TColumn>& TDBGrid::Columns() const { return model_->Columns(); }

void TDBGrid::SetOptions(TDBGridOptions options) {
    options_ = options;
    horizontalHeader()->setVisible(options & dgTitles);
    verticalHeader()->setVisible(options & dgIndicator);
    horizontalHeader()->setSectionResizeMode((options & dgColumnResize) ? QHeaderView::Interactive
                                                                        : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(options & dgColumnResize);
    setShowGrid((options & dgColLines) || (options & dgRowLines));
    setSelectionBehavior((options & dgRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode((options & dgMultiSelect) ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
}

bool TDBGrid::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        if (name == "Columns") {
            std::vector<TColumn> columns;
            for (const QString& field : property("Columns").toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                columns.emplace_back(field.trimmed());
            }
            SetColumns(columns);
        } else if (name == "TitleFontHeight") {
            QFont title = horizontalHeader()->font();
            title.setPixelSize(std::abs(property("TitleFontHeight").toInt()));
            SetTitleFont(title);
        }
    }
    return QTableView::event(event);
}

void TDBGrid::SetTitleFont(const QFont& font) { horizontalHeader()->setFont(font); }

int TDBGrid::DefaultColumnWidth(int column) const {
    TField* field = model_->FieldOf(column);
    if (field == nullptr) return TColumn::DefaultWidth;
    QFontMetrics cells(font());
    QFontMetrics titles(horizontalHeader()->font());
    int valueWidth = field->DisplayWidth() * cells.horizontalAdvance(QLatin1Char('0'));
    int titleWidth = titles.horizontalAdvance(model_->TitleOf(column));
    return std::max(valueWidth, titleWidth) + 4;
}

void TDBGrid::applyColumnWidths() {
    sizingColumns_ = true;
    for (int column = 0; column < model_->columnCount(); ++column) {
        const TColumn& stored = model_->Columns()[static_cast<size_t>(column)];
        setColumnHidden(column, !stored.Visible);
        setColumnWidth(column, stored.Width > 0 ? stored.Width : DefaultColumnWidth(column));
    }
    sizingColumns_ = false;
    updateLayoutForState();
}

void TDBGrid::updateLayoutForState() {
    setVerticalScrollBarPolicy(model_->IsOpen() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    indicator_->viewport()->update();
}

int TDBGrid::VisibleRowCount() const {
    int rowHeight = verticalHeader()->defaultSectionSize();
    return rowHeight > 0 ? std::max(1, viewport()->height() / rowHeight) : 1;
}

int TDBGrid::SelectedIndex() const {
    QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : 0;
}

void TDBGrid::guarded(const std::function<void()>& action) {
    if (RunGuarded) {
        RunGuarded(action);
    } else {
        action();
    }
}

void TDBGrid::followDataSet(int row, bool centre) {
    following_ = true;
    int column = std::max(0, SelectedIndex());
    QModelIndex target = model_->index(std::max(row, 0), column);
    if (row < 0) {
        // Closed or empty: no current cell to show.
        selectionModel()->clearSelection();
        setCurrentIndex(QModelIndex());
    } else {
        setCurrentIndex(target);
        scrollTo(target, centre ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
    }
    following_ = false;
    indicator_->viewport()->update();
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (following_ || !current.isValid()) return;
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty()) return;
    int row = current.row();
    if (row == model_->CurrentRow()) return;
    // A click or a Qt navigation reached another row: move the dataset there;
    // the dataset's move brings the grid along.
    guarded([&] { dataSet->SetRecNo(row + 1); });
    if (model_->CurrentRow() != row) followDataSet(model_->CurrentRow(), false);
}

void TDBGrid::moveRows(int distance) {
    TDataSet* dataSet = DataSet();
    guarded([&] {
        if (distance > 0) {
            for (int i = 0; i < distance && !dataSet->Eof(); ++i) dataSet->Next();
        } else {
            for (int i = 0; i < -distance && !dataSet->Bof(); ++i) dataSet->Prior();
        }
    });
}

void TDBGrid::moveColumn(int step, bool wrap) {
    // Moves through the columns in their visual order; with `wrap`, on to the
    // next or previous row at either end.
    QHeaderView* header = horizontalHeader();
    int visual = header->visualIndex(SelectedIndex());
    int count = model_->columnCount();
    int next = visual;
    do {
        next += step;
    } while (next >= 0 && next < count && isColumnHidden(header->logicalIndex(next)));
    TDataSet* dataSet = DataSet();
    if (next < 0 || next >= count) {
        if (!wrap) return;
        int wrapped = step > 0 ? 0 : count - 1;
        bool moved = false;
        guarded([&] {
            auto before = dataSet->CurrentRow();
            if (step > 0) {
                dataSet->Next();
            } else {
                dataSet->Prior();
            }
            moved = dataSet->CurrentRow() != before;
        });
        if (!moved) return;
        next = wrapped;
    }
    following_ = true;
    setCurrentIndex(model_->index(std::max(model_->CurrentRow(), 0), header->logicalIndex(next)));
    following_ = false;
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active()) {
        // Nothing to move through while closed; Tab still leaves the grid.
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
            QTableView::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        }
        event->accept();
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Up: moveRows(-1); break;
        case Qt::Key_Down: moveRows(1); break;
        case Qt::Key_PageUp: moveRows(-VisibleRowCount()); break;
        case Qt::Key_PageDown: moveRows(VisibleRowCount()); break;
        case Qt::Key_Home:
            if (control) {
                guarded([&] { dataSet->First(); });
            } else {
                setCurrentIndex(model_->index(std::max(model_->CurrentRow(), 0), horizontalHeader()->logicalIndex(0)));
            }
            break;
        case Qt::Key_End:
            if (control) {
                guarded([&] { dataSet->Last(); });
            } else {
                setCurrentIndex(model_->index(std::max(model_->CurrentRow(), 0),
                                              horizontalHeader()->logicalIndex(model_->columnCount() - 1)));
            }
            break;
        case Qt::Key_Left: moveColumn(-1, false); break;
        case Qt::Key_Right: moveColumn(1, false); break;
        case Qt::Key_Tab:
            if (options_ & dgTabs) {
                moveColumn(event->modifiers() & Qt::ShiftModifier ? -1 : 1, true);
            } else {
                QTableView::focusNextPrevChild(true);
            }
            break;
        case Qt::Key_Backtab:
            if (options_ & dgTabs) {
                moveColumn(-1, true);
            } else {
                QTableView::focusNextPrevChild(false);
            }
            break;
        default: QTableView::keyPressEvent(event); return;
    }
    event->accept();
}

bool TDBGrid::focusNextPrevChild(bool next) {
    // With dgTabs the grid keeps Tab for itself while it holds rows.
    if ((options_ & dgTabs) && DataSet() != nullptr && DataSet()->Active()) return false;
    return QTableView::focusNextPrevChild(next);
}
