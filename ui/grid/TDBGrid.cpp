// TDBGrid, composition and layout: building the grid from its parts and
// wiring them, the stored options and properties, the column widths, the
// row bar's place, and keeping Qt's current cell on the dataset's current
// row. The class's other jobs live in TDBGridEditing.cpp (the cell editor,
// the one rule for leaving a cell, the focus) and TDBGridInput.cpp (keys and
// clicks).
#include "ui/grid/TDBGrid.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>

#include "data/dataset/TDataSet.h"
#include "data/dataset/TDataSource.h"
#include "ui/errors/ErrorHandling.h"
#include "ui/grid/GridAccessible.h"
#include "ui/grid/GridRowWindow.h"
#include "ui/grid/GridStoredDefinition.h"
#include "ui/grid/TDBGridModel.h"
#include "ui/grid/TIndicatorHeader.h"

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent),
      model_(new TDBGridModel(this)),
      indicator_(new TIndicatorHeader(this)),
      rows_(new GridRowWindow(*this, *model_)),
      editor_(new TInplaceEdit(viewport())) {
    static const bool readAsTable = [] {
        GridAccessible::Install();
        return true;
    }();
    (void)readAsTable;
    editor_->installEventFilter(this);
    rows_->Bar()->installEventFilter(this);
    connect(editor_, &TInplaceEdit::Typing, this, [this] {
        // The first change typed into the editor starts editing the row.
        TDataSet* dataSet = DataSet();
        if (dataSet == nullptr || editing()) return;
        if (!Guarded([&] { dataSet->Edit(); })) {
            if (editor_->hasFocus()) setFocus();
            editor_->Close();
        }
    });
    // A closed, reopened or re-read result drops the editor without a word.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (editor_->hasFocus()) setFocus();
        editor_->Close();
        // The cells assistive technology knew go with the rows.
        announced_ = {-1, -1};
    });
    connect(rows_, &GridRowWindow::Moved, this, &TDBGrid::showCurrentCell);
    setVerticalHeader(indicator_);
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);  // Tab is the key map's, see keyPressEvent
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Qt's own vertical scrolling stays at the top of the window; rows
    // scroll through the row window's bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setAutoScroll(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(1);
    connect(model_, &TDBGridModel::currentRowChanged, this, [this](int row, bool centre) {
        // Every way the user moves rows closes the editor first; a move from
        // elsewhere leaves it nothing to stand on.
        if (editor_->IsOpen()) {
            if (editor_->hasFocus()) setFocus();
            editor_->Close();
        }
        rows_->Follow(row, centre);
    });
    connect(model_, &TDBGridModel::stateChanged, this, &TDBGrid::updateLayoutForState);
    // The bar's range follows the count to show; the rows in view stay.
    connect(model_, &TDBGridModel::rowCountChanged, this,
            [this] { rows_->ScrollTo(model_->Top()); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        rows_->Fit();
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                // A width the user gave stays for the rest of the run.
                if (!sizingColumns_) model_->SetColumnWidth(column, size);
            });
    SetOptions(DefaultOptions);
    updateLayoutForState();
}

TDBGrid::~TDBGrid() {
    model_->SetDataSource(nullptr);
}

TDataSource* TDBGrid::DataSource() const {
    return model_->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* dataSource) {
    model_->SetDataSource(dataSource);
}

TDataSet* TDBGrid::DataSet() const {
    return model_->DataSet();
}

void TDBGrid::SetColumns(const std::vector<TColumn>& columns) {
    model_->SetColumns(columns);
}

const std::vector<TColumn>& TDBGrid::Columns() const {
    return model_->Columns();
}

QScrollBar* TDBGrid::RowScrollBar() const noexcept {
    return rows_->Bar();
}

int TDBGrid::VisibleRowCount() const {
    return rows_->VisibleRows();
}

int TDBGrid::SelectedIndex() const {
    return column_;
}

void TDBGrid::SetOptions(TDBGridOptions options) {
    options_ = options;
    horizontalHeader()->setVisible(options & dgTitles);
    verticalHeader()->setVisible(options & dgIndicator);
    horizontalHeader()->setSectionResizeMode((options & dgColumnResize) ? QHeaderView::Interactive
                                                                        : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(options & dgColumnResize);
    setShowGrid((options & dgColLines) || (options & dgRowLines));
    setSelectionBehavior((options & dgRowSelect) ? QAbstractItemView::SelectRows
                                                 : QAbstractItemView::SelectItems);
    setSelectionMode((options & dgMultiSelect) ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    // Without dgAlwaysShowSelection the current cell is highlighted only
    // while the grid has the focus.
    QPalette colours = QApplication::palette(this);
    if (!(options & dgAlwaysShowSelection)) {
        colours.setColor(QPalette::Inactive, QPalette::Highlight,
                         colours.color(QPalette::Active, QPalette::Base));
        colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         colours.color(QPalette::Active, QPalette::Text));
    }
    setPalette(colours);
}

bool TDBGrid::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        GridStoredDefinition::Read(
            *this, static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName());
    }
    return QTableView::event(event);
}

void TDBGrid::SetTitleFont(const QFont& font) {
    horizontalHeader()->setFont(font);
}

int TDBGrid::DefaultColumnWidth(int column) const {
    TField* field = model_->FieldOf(column);
    if (field == nullptr) return TColumn::DefaultWidth;
    QFontMetrics cells(font());
    int valueWidth = field->DisplayWidth() * cells.horizontalAdvance(QLatin1Char('0'));
    return std::max(valueWidth + 4, titleWidth(column));
}

int TDBGrid::titleWidth(int column) const {
    return QFontMetrics(horizontalHeader()->font()).horizontalAdvance(model_->TitleOf(column)) + 4;
}

void TDBGrid::applyColumnWidths() {
    sizingColumns_ = true;
    // The cells' width depends on the row bar, which shows while open.
    updateLayoutForState();
    std::vector<int> widths;
    int total = 0;
    int widest = -1;  // the widest column that takes its width from its field
    for (int column = 0; column < model_->columnCount(); ++column) {
        const TColumn& stored = model_->Columns()[static_cast<size_t>(column)];
        setColumnHidden(column, !stored.Visible);
        widths.push_back(stored.Width > 0 ? stored.Width : DefaultColumnWidth(column));
        if (!stored.Visible) continue;
        total += widths.back();
        if (stored.Width <= 0 && model_->FieldOf(column) != nullptr &&
            (widest < 0 || widths.back() > widths[static_cast<size_t>(widest)]))
            widest = column;
    }
    // Where the font's digits are wider than the ones the stored layout was
    // drawn for, the fields' widths add up to more than the cells' width: the
    // widest such column gives up the excess, down to its title's width, so
    // that every column is in view at once.
    const int excess = total - viewport()->width();
    if (excess > 0 && widest >= 0) {
        int& width = widths[static_cast<size_t>(widest)];
        width = std::max(width - excess, titleWidth(widest));
    }
    for (int column = 0; column < model_->columnCount(); ++column)
        setColumnWidth(column, widths[static_cast<size_t>(column)]);
    sizingColumns_ = false;
    updateLayoutForState();
}

void TDBGrid::updateLayoutForState() {
    QScrollBar* bar = rows_->Bar();
    if (bar->isVisibleTo(this) != model_->IsOpen()) {
        bar->setVisible(model_->IsOpen());
        updateGeometries();
    }
    indicator_->viewport()->update();
}

void TDBGrid::updateGeometries() {
    QTableView::updateGeometries();
    // The row bar takes a strip at the right, from the top of the titles to
    // the bottom of the cells, as a scroll area's own bar would.
    QScrollBar* bar = rows_->Bar();
    QMargins margins = viewportMargins();
    const int barWidth = bar->isVisibleTo(this) ? bar->sizeHint().width() : 0;
    if (margins.right() != barWidth) {
        margins.setRight(barWidth);
        setViewportMargins(margins);
    }
    const QRect cells = viewport()->geometry();
    bar->setGeometry(cells.right() + 1, contentsRect().top(), barWidth,
                     cells.bottom() + 1 - contentsRect().top());
}

bool TDBGrid::viewportEvent(QEvent* event) {
    bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize) rows_->Fit();
    return handled;
}

void TDBGrid::showCurrentCell() {
    following_ = true;
    const int column = std::clamp(column_, 0, std::max(0, model_->columnCount() - 1));
    const int row = model_->CurrentModelRow();
    if (row >= 0) {
        setCurrentIndex(model_->index(row, column));
    } else if (model_->IsOpen() && model_->DataSetRows() == 0) {
        // Open on no rows: the blank row holds the current cell, so typing
        // into a column can start the first row there.
        setCurrentIndex(model_->index(0, column));
    } else {
        // Closed, or the current row is scrolled out of the window.
        selectionModel()->clearSelection();
        setCurrentIndex(QModelIndex());
    }
    following_ = false;
    if (currentIndex().isValid()) scrollTo(currentIndex());
    placeEditor();
    indicator_->viewport()->update();
    announceCurrentCell();
}

void TDBGrid::toColumn(int column) {
    column_ = column;
    rows_->Follow(model_->CurrentRow(), false);
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    (void)hint;
    if (!index.isValid()) return;
    // Row 0 is always in view, so only the column is brought into view:
    // whole, or from its left edge when it is wider than the cells.
    QTableView::scrollTo(model_->index(0, index.column()), EnsureVisible);
}

void TDBGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Should Qt itself scroll vertically, the window goes back to its top.
    if (dy != 0 && verticalScrollBar()->value() != 0) verticalScrollBar()->setValue(0);
    placeEditor();
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeEditor();
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
    // The wheel scrolls rows through the row bar; sideways it scrolls columns.
    QScrollBar* bar = rows_->Bar();
    if (bar->isVisible() &&
        std::abs(event->angleDelta().y()) >= std::abs(event->angleDelta().x())) {
        QApplication::sendEvent(bar, event);
        return;
    }
    QTableView::wheelEvent(event);
}

bool TDBGrid::editing() const {
    TDataSet* dataSet = DataSet();
    return dataSet != nullptr && (dataSet->State() == TDataSetState::dsEdit ||
                                  dataSet->State() == TDataSetState::dsInsert);
}

bool TDBGrid::canChangeRows() const {
    TDataSet* dataSet = DataSet();
    return !ReadOnly && (options_ & dgEditing) && dataSet != nullptr && dataSet->CanModify();
}

bool TDBGrid::CellTakesChanges(int column) const {
    TDataSet* dataSet = DataSet();
    if (ReadOnly || !(options_ & dgEditing) || dataSet == nullptr || !dataSet->Active())
        return false;
    if (!editing() && DataSource() != nullptr && !DataSource()->AutoEdit) return false;
    TField* field = model_->FieldOf(column);
    return field != nullptr && field->CanModify();
}
