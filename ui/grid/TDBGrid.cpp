// The grid: composing its parts, and the one rule for leaving a cell.
#include "ui/grid/TDBGrid.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "data/dataset/TDataSet.h"
#include "data/dataset/TDataSource.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/errors/ErrorHandling.h"
#include "ui/grid/GridRowWindow.h"
#include "ui/grid/GridStoredDefinition.h"
#include "ui/grid/PressBlock.h"
#include "ui/grid/TDBGridModel.h"
#include "ui/grid/TIndicatorHeader.h"

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent),
      model_(new TDBGridModel(this)),
      indicator_(new TIndicatorHeader(this)),
      rows_(new GridRowWindow(*this, *model_)),
      editor_(new TInplaceEdit(viewport())) {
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
    placeEditor();
    indicator_->viewport()->update();
}

void TDBGrid::toColumn(int column) {
    column_ = column;
    rows_->Follow(model_->CurrentRow(), false);
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    (void)hint;
    if (!index.isValid()) return;
    // Row 0 is always in view, so only the column is brought into view.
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

// The cell editor.

void TDBGrid::openEditor(const QString* typed) {
    TField* field = model_->FieldOf(SelectedIndex());
    if (field == nullptr) return;
    if (model_->CurrentModelRow() < 0 && model_->CurrentRow() >= 0)
        rows_->Follow(model_->CurrentRow(), false);
    editor_->setAlignment(
        model_->data(currentIndex(), Qt::TextAlignmentRole).value<Qt::Alignment>());
    if (typed != nullptr) {
        editor_->OpenTyped(*field, *typed);
    } else {
        editor_->OpenOnField(*field);
    }
    placeEditor();
    editor_->setFocus();
}

void TDBGrid::typeInto(const QString& text) {
    const int column = SelectedIndex();
    if (!CellTakesChanges(column)) return;  // dropped without a word
    TField* field = model_->FieldOf(column);
    for (char32_t c : text.toUcs4()) {
        if (!field->IsValidChar(c)) {
            QApplication::beep();
            return;
        }
    }
    TDataSet* dataSet = DataSet();
    if (!editing() && !Guarded([&] { dataSet->Edit(); })) return;
    // Editing an empty result made a new row: the field is found afresh.
    openEditor(&text);
}

void TDBGrid::placeEditor() {
    if (!editor_->IsOpen()) return;
    const QRect cell = visualRect(currentIndex());
    if (cell.isEmpty()) {
        // Its row is scrolled out of the window: the editor waits above the
        // cells, keeping the focus and its text, until the row comes back.
        editor_->move(editor_->x(), -editor_->height() - 1);
    } else {
        editor_->setGeometry(cell.adjusted(1, 1, -1, -1));
    }
    editor_->show();
}

bool TDBGrid::putTypingIntoField() {
    if (editor_->EditorState() != TInplaceEdit::State::Typed) return true;
    // While a refusal is being reported, whatever else asks is refused too.
    if (leaving_) return false;
    leaving_ = true;
    const bool put = Guarded([this] { editor_->PutIntoField(); });
    leaving_ = false;
    if (!put && editor_->IsOpen()) editor_->setFocus();
    return put;
}

bool TDBGrid::leaveCell() {
    if (!editor_->IsOpen()) return true;
    if (!putTypingIntoField()) return false;
    if (editor_->hasFocus()) setFocus();
    editor_->Close();
    return true;
}

void TDBGrid::escape() {
    TDataSet* dataSet = DataSet();
    const bool typed = editor_->EditorState() == TInplaceEdit::State::Typed;
    if (editor_->IsOpen()) {
        if (editor_->hasFocus()) setFocus();
        // First Esc on typed text: the typing is undone, the row's changes stay.
        editor_->UndoTyping();
        if (typed) return;
    }
    if (editing()) Guarded([&] { dataSet->Cancel(); });
}

// Focus.

void TDBGrid::focusLeft(QWidget* now, Qt::FocusReason reason) {
    // Leaving the grid is the focus going to another control of its own
    // window; the window losing activation (to another program, or to a
    // dialog of the program's own) or closing is not.
    if (leaving_ || now == nullptr || now == this || isAncestorOf(now) || now->window() != window())
        return;
    if (!leaveCell()) {
        // The focus is back in the editor; the press that took it away
        // does nothing more.
        if (reason == Qt::MouseFocusReason) PressBlock::Block();
        return;
    }
    TDataSet* dataSet = DataSet();
    if ((options_ & dgCancelOnExit) && dataSet != nullptr &&
        dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified()) {
        Guarded([&] { dataSet->Cancel(); });
    }
}

void TDBGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    focusLeft(QApplication::focusWidget(), event->reason());
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const GridAction action = TDBGridKeyMap::ActionOf(*key);
            if (action == GridAction::None || editor_->KeepsKey(*key)) return false;
            perform(action);
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            focusLeft(QApplication::focusWidget(), static_cast<QFocusEvent*>(event)->reason());
        }
    } else if (watched == rows_->Bar()) {
        // Scrolling puts typed text into the field first; refused, the press
        // or the wheel does not reach the bar. A press gave the grid the
        // focus; the editor, open still, takes it back.
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
            type == QEvent::Wheel) {
            const bool put = putTypingIntoField();
            if (editor_->IsOpen()) editor_->setFocus();
            if (!put) return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// Keys and clicks.

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active()) {
        // Nothing to move through while closed (Tab leaves the grid, see
        // focusNextPrevChild).
        event->accept();
        return;
    }
    const GridAction action = TDBGridKeyMap::ActionOf(*event);
    if (action != GridAction::None) {
        perform(action);
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        typeInto(text);
        event->accept();
        return;
    }
    // No grid key: the window's shortcuts may take it.
    event->ignore();
}

void TDBGrid::perform(GridAction action) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active()) return;
    if (action == GridAction::Escape) {
        escape();
        return;
    }
    const bool wasOpen = editor_->IsOpen();
    if (!leaveCell()) return;
    QHeaderView* header = horizontalHeader();
    switch (action) {
        case GridAction::PriorRow:
            moveRows(-1);
            break;
        case GridAction::NextRow:
            // Whether this is the last row is known once the next is read;
            // a failed read has closed the dataset.
            if (canChangeRows() && model_->CurrentRow() >= 0 && !Guarded([&] {
                    dataSet->FetchRows(static_cast<size_t>(model_->CurrentRow()) + 2);
                }))
                break;
            if (canChangeRows() &&
                model_->CurrentRow() == static_cast<int>(dataSet->RowCount()) - 1) {
                // On the last row: a new row after it, unless it is itself an
                // untouched new row, which stays as it is.
                if (!(dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified()))
                    Guarded([&] { dataSet->Append(); });
            } else {
                moveRows(1);
            }
            break;
        case GridAction::PriorPage:
            moveRows(-VisibleRowCount());
            break;
        case GridAction::NextPage:
            moveRows(VisibleRowCount());
            break;
        case GridAction::FirstRow:
            Guarded([&] { dataSet->First(); });
            break;
        case GridAction::LastRow:
            Guarded([&] { dataSet->Last(); });
            break;
        case GridAction::PriorColumn:
            moveColumn(-1, false);
            break;
        case GridAction::NextColumn:
            moveColumn(1, false);
            break;
        case GridAction::FirstColumn:
            toColumn(header->logicalIndex(0));
            break;
        case GridAction::LastColumn:
            toColumn(header->logicalIndex(model_->columnCount() - 1));
            break;
        case GridAction::NextCell:
        case GridAction::PriorCell: {
            const bool forward = action == GridAction::NextCell;
            if (options_ & dgTabs) {
                moveColumn(forward ? 1 : -1, true);
            } else {
                QTableView::focusNextPrevChild(forward);
            }
            break;
        }
        case GridAction::InsertRow:
            if (canChangeRows()) Guarded([&] { dataSet->Insert(); });
            break;
        case GridAction::DeleteRow:
            if (canChangeRows() && !dataSet->IsEmpty() &&
                (!(options_ & dgConfirmDelete) || Confirm("Delete record?"))) {
                Guarded([&] { dataSet->Delete(); });
            }
            break;
        case GridAction::OpenEditor:
            if (CellTakesChanges(SelectedIndex())) openEditor(nullptr);
            break;
        case GridAction::Enter:
            // In an open editor Enter only put its text into the field.
            if (!wasOpen && CellTakesChanges(SelectedIndex())) openEditor(nullptr);
            break;
        case GridAction::Escape:
        case GridAction::None:
            break;
    }
}

void TDBGrid::moveRows(int distance) {
    TDataSet* dataSet = DataSet();
    Guarded([&] { dataSet->MoveBy(distance); });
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
        Guarded([&] {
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
    toColumn(header->logicalIndex(next));
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
    QModelIndex target = indexAt(event->position().toPoint());
    QModelIndex before = currentIndex();
    // A click on another cell is a way out of the current one.
    if (target.isValid() && target != before && !leaveCell()) return;
    TDataSet* dataSet = DataSet();
    if (target.isValid() && dataSet != nullptr && dataSet->Active() && !dataSet->IsEmpty()) {
        const int row = model_->Top() + target.row();
        if (row != model_->CurrentRow()) {
            // Moving to another row posts the row first; a failed post stays here.
            if (!Guarded([&] { dataSet->MoveBy(row - model_->CurrentRow()); })) return;
            // Bringing a row shown in part fully into view moves the window:
            // the press goes on on the cell it aimed at.
            if (model_->CurrentModelRow() >= 0 && model_->CurrentModelRow() != target.row()) {
                target = model_->index(model_->CurrentModelRow(), target.column());
                QMouseEvent moved(event->type(), visualRect(target).center(),
                                  event->globalPosition(), event->button(), event->buttons(),
                                  event->modifiers(), event->pointingDevice());
                QTableView::mousePressEvent(&moved);
                return;
            }
        }
    }
    QTableView::mousePressEvent(event);
    if (target.isValid() && target == before && !editor_->IsOpen() &&
        CellTakesChanges(target.column()) && event->button() == Qt::LeftButton) {
        openEditor(nullptr);
    }
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid()) column_ = current.column();
    if (following_ || !current.isValid()) return;
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty()) return;
    int row = model_->Top() + current.row();
    if (row == model_->CurrentRow()) return;
    // A click reached another row: move the dataset there; the dataset's
    // move brings the grid along.
    Guarded([&] { dataSet->MoveBy(row - model_->CurrentRow()); });
    if (model_->CurrentRow() != row) rows_->Follow(model_->CurrentRow(), false);
}

bool TDBGrid::focusNextPrevChild(bool next) {
    // With dgTabs the grid keeps Tab for itself while it holds rows. Closed,
    // it lets Tab take the focus on: no key would get the user out else.
    if ((options_ & dgTabs) && DataSet() != nullptr && DataSet()->Active()) return false;
    return QTableView::focusNextPrevChild(next);
}
