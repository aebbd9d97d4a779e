// TDBGrid, input dispatch: what a key or a mouse press does in the grid.
// Every move first goes through the rule for leaving the current cell
// (TDBGridEditing.cpp); the key map (TDBGridKeyMap) names the action of each
// key, and this file carries it out on the dataset. The class's composition
// is in TDBGrid.cpp.
#include "ui/grid/TDBGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "data/dataset/TDataSet.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/errors/ErrorHandling.h"
#include "ui/grid/GridRowWindow.h"
#include "ui/grid/TDBGridModel.h"

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    TDataSet* dataSet = DataSet();
    const GridAction action = TDBGridKeyMap::ActionOf(*event);
    if (dataSet == nullptr || !dataSet->Active()) {
        // Nothing to move through while closed: only the keys that leave the
        // grid work (Tab too, see focusNextPrevChild).
        if (action == GridAction::NextControl || action == GridAction::PriorControl)
            perform(action);
        event->accept();
        return;
    }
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
    if (action == GridAction::NextControl || action == GridAction::PriorControl) {
        // Out of the grid, by the same rule as any other way out of the cell.
        if (leaveCell()) QTableView::focusNextPrevChild(action == GridAction::NextControl);
        return;
    }
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active()) return;
    if (action == GridAction::Escape) {
        escape();
        return;
    }
    // The clipboard and the menu leave nothing: the cell stays as it is.
    switch (action) {
        case GridAction::Copy:
            if (canCopy()) copyCell();
            return;
        case GridAction::Paste:
            pasteIntoCell();
            return;
        case GridAction::ContextMenu:
            showContextMenu(nullptr);
            return;
        default:
            break;
    }
    const bool wasOpen = editor_->IsOpen();
    if (!leaveCell()) return;
    QHeaderView* header = horizontalHeader();
    switch (action) {
        case GridAction::PriorRow:
            moveRows(-1);
            break;
        case GridAction::NextRow:
            // Whether this is the last row is known once the next is at
            // hand, where there is one; a failed read has closed the dataset.
            if (canChangeRows() && model_->CurrentRow() >= 0 && !Guarded([&] {
                    dataSet->ShowRows(static_cast<size_t>(model_->CurrentRow()) + 1, 1);
                }))
                break;
            if (canChangeRows() &&
                (model_->CurrentRow() < 0 ||
                 !dataSet->Result()->Holds(static_cast<size_t>(model_->CurrentRow()) + 1))) {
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
        case GridAction::NextControl:
        case GridAction::PriorControl:
        case GridAction::Copy:
        case GridAction::Paste:
        case GridAction::ContextMenu:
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
    // QTableView would tell assistive technology of the cell by its row in
    // the model's window; the grid tells of it by its row in the dataset
    // (announceCurrentCell), so the table view's own part is left out.
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid()) {
        column_ = current.column();
        // The current cell is always in view, also after a click on a
        // column shown in part.
        scrollTo(current);
    }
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

void TDBGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // As for currentChanged: the selection is the current cell, told of there.
    QAbstractItemView::selectionChanged(selected, deselected);
}

bool TDBGrid::focusNextPrevChild(bool next) {
    // With dgTabs the grid keeps Tab for itself while it holds rows. Closed,
    // it lets Tab take the focus on: no key would get the user out else.
    if ((options_ & dgTabs) && DataSet() != nullptr && DataSet()->Active()) return false;
    return QTableView::focusNextPrevChild(next);
}
