#include "TDBGrid.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <limits>

#include "TDBGridModel.h"
#include "TDataSet.h"
#include "TDataSource.h"
#include "TIndicatorHeader.h"

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent),
      model_(new TDBGridModel(this)),
      indicator_(new TIndicatorHeader(this)),
      rowBar_(new QScrollBar(Qt::Vertical, this)),
      editor_(new QLineEdit(viewport())) {
    rowBar_->hide();
    rowBar_->setSingleStep(1);
    connect(rowBar_, &QScrollBar::valueChanged, this, [this](int top) {
        if (!syncingBar_) scrollRowsTo(top);
    });
    editor_->hide();
    editor_->setFrame(false);
    editor_->installEventFilter(this);
    connect(editor_, &QLineEdit::textEdited, this, [this] {
        // The first change typed into the editor starts editing the row.
        TDataSet* dataSet = DataSet();
        if (dataSet == nullptr || editing()) return;
        if (!guarded([&] { dataSet->Edit(); })) closeEditor();
    });
    // A closed, reopened or re-read result drops the editor without a word.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { closeEditor(); });
    setVerticalHeader(indicator_);
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);  // Tab is handled here, see keyPressEvent
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Qt's own vertical scrolling stays at the top of the window; rows
    // scroll through rowBar_.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setAutoScroll(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(1);
    connect(model_, &TDBGridModel::currentRowChanged, this, &TDBGrid::followDataSet);
    connect(model_, &TDBGridModel::stateChanged, this, &TDBGrid::updateLayoutForState);
    // The bar's range follows the count to show; the rows in view stay.
    connect(model_, &TDBGridModel::rowCountChanged, this, [this] { scrollRowsTo(model_->Top()); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        fitWindow();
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
        QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        if (name == "Columns") {
            std::vector<TColumn> columns;
            for (const QString& field :
                 property("Columns").toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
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
    if (rowBar_->isVisibleTo(this) != model_->IsOpen()) {
        rowBar_->setVisible(model_->IsOpen());
        updateGeometries();
    }
    indicator_->viewport()->update();
}

int TDBGrid::VisibleRowCount() const {
    int rowHeight = verticalHeader()->defaultSectionSize();
    return rowHeight > 0 ? std::max(1, viewport()->height() / rowHeight) : 1;
}

void TDBGrid::updateGeometries() {
    QTableView::updateGeometries();
    // The row bar takes a strip at the right, from the top of the titles to
    // the bottom of the cells, as a scroll area's own bar would.
    QMargins margins = viewportMargins();
    const int barWidth = rowBar_->isVisibleTo(this) ? rowBar_->sizeHint().width() : 0;
    if (margins.right() != barWidth) {
        margins.setRight(barWidth);
        setViewportMargins(margins);
    }
    const QRect cells = viewport()->geometry();
    rowBar_->setGeometry(cells.right() + 1, contentsRect().top(), barWidth,
                         cells.bottom() + 1 - contentsRect().top());
}

bool TDBGrid::viewportEvent(QEvent* event) {
    bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize) fitWindow();
    return handled;
}

void TDBGrid::fitWindow() {
    // The window holds every row that shows, the last one perhaps in part.
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const int rows =
        rowHeight > 0 ? std::max(1, (viewport()->height() + rowHeight - 1) / rowHeight) : 1;
    model_->SetWindowRows(rows);
    // Reads the rows the window gained before they are painted, and keeps
    // the window within the rows there are.
    scrollRowsTo(model_->Top());
}

int TDBGrid::maxTop() const {
    return std::max(0, model_->DataSetRows() - VisibleRowCount());
}

void TDBGrid::scrollRowsTo(int top) {
    // Rows scrolled into view are read now, before they are painted, so a
    // wait for them shows its progress outside the paint. A read that ends
    // before the estimated count has settled the count on the rows there
    // are; a failed one has closed the dataset.
    TDataSet* dataSet = DataSet();
    top = std::clamp(top, 0, maxTop());
    if (dataSet != nullptr && dataSet->Active() && !dataSet->AllRowsRead()) {
        const int needed = std::min(top + model_->WindowRows(), model_->DataSetRows());
        guarded([&] { dataSet->FetchRows(static_cast<size_t>(needed)); });
        top = std::clamp(top, 0, maxTop());
    }
    model_->SetTop(top);
    showCurrentCell();
    syncingBar_ = true;
    rowBar_->setRange(0, maxTop());
    rowBar_->setPageStep(VisibleRowCount());
    rowBar_->setValue(model_->Top());
    syncingBar_ = false;
    placeEditor();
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
}

void TDBGrid::toColumn(int column) {
    column_ = column;
    followDataSet(model_->CurrentRow(), false);
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    (void)hint;
    if (!index.isValid()) return;
    // Row 0 is always in view, so only the column is brought into view.
    QTableView::scrollTo(model_->index(0, index.column()), EnsureVisible);
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
    // The wheel scrolls rows through the row bar; sideways it scrolls columns.
    if (rowBar_->isVisible() &&
        std::abs(event->angleDelta().y()) >= std::abs(event->angleDelta().x())) {
        QApplication::sendEvent(rowBar_, event);
        return;
    }
    QTableView::wheelEvent(event);
}

int TDBGrid::SelectedIndex() const {
    return column_;
}

bool TDBGrid::guarded(const std::function<void()>& action) {
    if (!RunGuarded) {
        action();
        return true;
    }
    bool completed = false;
    RunGuarded([&] {
        action();
        completed = true;
    });
    return completed;
}

bool TDBGrid::editing() const {
    TDataSet* dataSet = DataSet();
    return dataSet != nullptr && (dataSet->State() == TDataSetState::dsEdit ||
                                  dataSet->State() == TDataSetState::dsInsert);
}

bool TDBGrid::CellTakesChanges(int column) const {
    TDataSet* dataSet = DataSet();
    if (ReadOnly || !(options_ & dgEditing) || dataSet == nullptr || !dataSet->Active())
        return false;
    if (!editing() && DataSource() != nullptr && !DataSource()->AutoEdit) return false;
    TField* field = model_->FieldOf(column);
    return field != nullptr && field->CanModify();
}

void TDBGrid::openEditor(const QString& text, bool selectAll) {
    TField* field = model_->FieldOf(SelectedIndex());
    if (field == nullptr) return;
    if (model_->CurrentModelRow() < 0 && model_->CurrentRow() >= 0)
        followDataSet(model_->CurrentRow(), false);
    bool textField =
        field->DataType() == TFieldType::ftString || field->DataType() == TFieldType::ftWideString;
    editor_->setMaxLength(textField && field->Size() > 0 ? field->Size()
                                                         : std::numeric_limits<int>::max());
    editor_->setAlignment(
        model_->data(currentIndex(), Qt::TextAlignmentRole).value<Qt::Alignment>());
    editorOriginal_ = QString::fromStdString(field->AsString());
    editor_->setText(text);
    if (selectAll) {
        editor_->selectAll();
    } else {
        editor_->end(false);
    }
    editorOpen_ = true;
    placeEditor();
    editor_->show();
    editor_->setFocus();
}

void TDBGrid::placeEditor() {
    if (!editorOpen_) return;
    QRect cell = visualRect(currentIndex());
    if (cell.isEmpty()) {
        // Its row is scrolled out of the window: the editor waits above the
        // cells, keeping the focus and its text, until the row comes back.
        editor_->move(editor_->x(), -editor_->height() - 1);
        return;
    }
    editor_->setGeometry(cell.adjusted(1, 1, -1, -1));
    editor_->show();
}

void TDBGrid::closeEditor() {
    if (!editorOpen_) return;
    editorOpen_ = false;
    bool hadFocus = editor_->hasFocus();
    editor_->hide();
    if (hadFocus) setFocus();
}

bool TDBGrid::commitEditor() {
    if (!editorOpen_) return true;
    TField* field = model_->FieldOf(SelectedIndex());
    QString text = editor_->text();
    if (field != nullptr && text != editorOriginal_) {
        if (!guarded([&] { field->SetAsString(text.toStdString()); })) {
            if (editorOpen_) editor_->setFocus();
            return false;
        }
    }
    closeEditor();
    return true;
}

void TDBGrid::typeInto(const QString& text) {
    int column = SelectedIndex();
    if (!CellTakesChanges(column)) return;  // dropped without a word
    TField* field = model_->FieldOf(column);
    for (char32_t c : text.toUcs4()) {
        if (!field->IsValidChar(c)) {
            QApplication::beep();
            return;
        }
    }
    TDataSet* dataSet = DataSet();
    if (!editing() && !guarded([&] { dataSet->Edit(); })) return;
    // Editing an empty result made a new row; its field is found afresh.
    openEditor(text, false);
}

void TDBGrid::leftGrid() {
    if (leaving_) return;
    leaving_ = true;
    commitEditor();
    TDataSet* dataSet = DataSet();
    if ((options_ & dgCancelOnExit) && dataSet != nullptr &&
        dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified()) {
        guarded([&] { dataSet->Cancel(); });
    }
    leaving_ = false;
}

void TDBGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    QWidget* now = QApplication::focusWidget();
    if (now != editor_ && now != this && !(QApplication::activeModalWidget() != nullptr))
        leftGrid();
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress)
            return handleEditorKey(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusOut) {
            QWidget* now = QApplication::focusWidget();
            if (editorOpen_ && now != this && now != editor_ &&
                QApplication::activeModalWidget() == nullptr) {
                leftGrid();
            }
        }
    }
    return QTableView::eventFilter(watched, event);
}

bool TDBGrid::handleEditorKey(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            if (editor_->text() != editorOriginal_) {
                // First Esc: the typing is undone, the row's changes stay.
                editor_->setText(editorOriginal_);
                closeEditor();
            } else {
                closeEditor();
                TDataSet* dataSet = DataSet();
                if (editing()) guarded([&] { dataSet->Cancel(); });
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            commitEditor();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (commitEditor()) keyPressEvent(event);
            return true;
        default:
            break;
    }
    TField* field = model_->FieldOf(SelectedIndex());
    QString text = event->text();
    if (field != nullptr && !text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (char32_t c : text.toUcs4()) {
            if (!field->IsValidChar(c)) {
                QApplication::beep();
                return true;
            }
        }
    }
    return false;
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
    QModelIndex target = indexAt(event->position().toPoint());
    QModelIndex before = currentIndex();
    if (!commitEditor()) return;
    TDataSet* dataSet = DataSet();
    if (target.isValid() && dataSet != nullptr && dataSet->Active() && !dataSet->IsEmpty()) {
        const int row = model_->Top() + target.row();
        if (row != model_->CurrentRow()) {
            // Moving to another row posts the row first; a failed post stays here.
            if (!guarded([&] { dataSet->MoveBy(row - model_->CurrentRow()); })) return;
            // Bringing a row shown in part fully into view moves the window:
            // the press goes on on the cell it aimed at.
            if (model_->CurrentModelRow() >= 0 && model_->CurrentModelRow() != target.row()) {
                target = model_->index(model_->CurrentModelRow(), target.column());
                before = QModelIndex();
                QMouseEvent moved(event->type(), visualRect(target).center(),
                                  event->globalPosition(), event->button(), event->buttons(),
                                  event->modifiers(), event->pointingDevice());
                QTableView::mousePressEvent(&moved);
                return;
            }
        }
    }
    QTableView::mousePressEvent(event);
    if (target.isValid() && target == before && CellTakesChanges(target.column()) &&
        event->button() == Qt::LeftButton) {
        TField* field = model_->FieldOf(target.column());
        openEditor(QString::fromStdString(field->AsString()), true);
    }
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

void TDBGrid::followDataSet(int row, bool centre) {
    if (row >= 0) {
        // A jump brings the row near the middle; a step brings it just into
        // view, whole.
        const int shown = VisibleRowCount();
        int top = model_->Top();
        if (centre) {
            top = row - (shown - 1) / 2;
        } else if (row < top) {
            top = row;
        } else if (row >= top + shown) {
            top = row - shown + 1;
        }
        scrollRowsTo(top);
    } else {
        showCurrentCell();
        placeEditor();
    }
    indicator_->viewport()->update();
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid()) column_ = current.column();
    if (following_ || !current.isValid()) return;
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty()) return;
    int row = model_->Top() + current.row();
    if (row == model_->CurrentRow()) return;
    // A click or a Qt navigation reached another row: move the dataset there;
    // the dataset's move brings the grid along.
    guarded([&] { dataSet->MoveBy(row - model_->CurrentRow()); });
    if (model_->CurrentRow() != row) followDataSet(model_->CurrentRow(), false);
}

void TDBGrid::moveRows(int distance) {
    TDataSet* dataSet = DataSet();
    guarded([&] { dataSet->MoveBy(distance); });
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
    toColumn(header->logicalIndex(next));
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active()) {
        // Nothing to move through while closed; Tab still leaves the grid.
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
            QTableView::focusNextPrevChild(event->key() == Qt::Key_Tab &&
                                           !(event->modifiers() & Qt::ShiftModifier));
        }
        event->accept();
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool canChangeRows = !ReadOnly && (options_ & dgEditing) && dataSet->CanModify();
    switch (event->key()) {
        case Qt::Key_Up:
            moveRows(-1);
            break;
        case Qt::Key_Down:
            // Whether this is the last row is known once the next is read;
            // a failed read has closed the dataset.
            if (canChangeRows && model_->CurrentRow() >= 0 && !guarded([&] {
                    dataSet->FetchRows(static_cast<size_t>(model_->CurrentRow()) + 2);
                }))
                break;
            if (canChangeRows &&
                model_->CurrentRow() == static_cast<int>(dataSet->RowCount()) - 1) {
                // On the last row: a new row after it, unless it is itself an
                // untouched new row, which stays as it is.
                if (!(dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified())) {
                    guarded([&] { dataSet->Append(); });
                }
            } else {
                moveRows(1);
            }
            break;
        case Qt::Key_Insert:
            if (canChangeRows) guarded([&] { dataSet->Insert(); });
            break;
        case Qt::Key_Delete:
            if (control && canChangeRows && !dataSet->IsEmpty()) {
                bool confirmed = !(options_ & dgConfirmDelete) || !ConfirmDelete ||
                                 ConfirmDelete("Delete record?");
                if (confirmed) guarded([&] { dataSet->Delete(); });
            }
            break;
        case Qt::Key_Escape:
            if (editing()) guarded([&] { dataSet->Cancel(); });
            break;
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (CellTakesChanges(SelectedIndex())) {
                openEditor(QString::fromStdString(model_->FieldOf(SelectedIndex())->AsString()),
                           true);
            }
            break;
        case Qt::Key_PageUp:
            moveRows(-VisibleRowCount());
            break;
        case Qt::Key_PageDown:
            moveRows(VisibleRowCount());
            break;
        case Qt::Key_Home:
            if (control) {
                guarded([&] { dataSet->First(); });
            } else {
                toColumn(horizontalHeader()->logicalIndex(0));
            }
            break;
        case Qt::Key_End:
            if (control) {
                guarded([&] { dataSet->Last(); });
            } else {
                toColumn(horizontalHeader()->logicalIndex(model_->columnCount() - 1));
            }
            break;
        case Qt::Key_Left:
            moveColumn(-1, false);
            break;
        case Qt::Key_Right:
            moveColumn(1, false);
            break;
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
        default: {
            QString text = event->text();
            if (!text.isEmpty() && text.at(0).isPrint() &&
                !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                typeInto(text);
                break;
            }
            QTableView::keyPressEvent(event);
            return;
        }
    }
    event->accept();
}

bool TDBGrid::focusNextPrevChild(bool next) {
    // With dgTabs the grid keeps Tab for itself while it holds rows.
    if ((options_ & dgTabs) && DataSet() != nullptr && DataSet()->Active()) return false;
    return QTableView::focusNextPrevChild(next);
}
