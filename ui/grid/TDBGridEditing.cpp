// TDBGrid, the cell editor and the focus: opening the editor on the current
// cell and keeping it there, the one rule for every way out of a cell (typed
// text goes into the field first; a refusal is reported and stops the move),
// Esc, and what leaving the grid does to an untouched new row. The class's
// composition is in TDBGrid.cpp, its keys and clicks in TDBGridInput.cpp.
#include "ui/grid/TDBGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include "data/dataset/TDataSet.h"
#include "ui/errors/ErrorHandling.h"
#include "ui/grid/GridAccessible.h"
#include "ui/grid/GridRowWindow.h"
#include "ui/grid/PressBlock.h"
#include "ui/grid/TDBGridModel.h"

void TDBGrid::openEditor(const QString* typed) {
    TField* field = model_->FieldOf(SelectedIndex());
    if (field == nullptr) return;
    // An editor opens where it can be seen: on its cell, in view.
    bringCurrentCellIntoView();
    editor_->setAlignment(
        model_->data(currentIndex(), Qt::TextAlignmentRole).value<Qt::Alignment>());
    // Assistive technology names the editor after the column it edits, and
    // hears of it before its text: the editor takes the focus empty, on its
    // cell, and then opens on the text.
    editor_->setAccessibleName(model_->TitleOf(SelectedIndex()));
    editor_->clear();
    editor_->setGeometry(visualRect(currentIndex()).adjusted(1, 1, -1, -1));
    editor_->show();
    editor_->setFocus();
    if (typed != nullptr) {
        editor_->OpenTyped(*field, *typed);
    } else {
        editor_->OpenOnField(*field);
    }
    placeEditor();
}

void TDBGrid::bringCurrentCellIntoView() {
    if (model_->CurrentModelRow() < 0 && model_->CurrentRow() >= 0)
        rows_->Follow(model_->CurrentRow(), false);
    scrollTo(currentIndex());
    placeEditor();
}

void TDBGrid::typeInto(const QString& text) {
    const int column = SelectedIndex();
    if (!CellTakesChanges(column)) return;  // dropped without a word
    TField* field = model_->FieldOf(column);
    // Text the editor could not hold whole is refused, never cut short.
    bool takes = text.size() <= TInplaceEdit::MaxLengthFor(*field);
    for (char32_t c : text.toUcs4()) takes = takes && field->IsValidChar(c);
    if (!takes) {
        QApplication::beep();
        return;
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

void TDBGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // Qt tells assistive technology that the grid has the focus once this
    // event is handled; the current cell is told of after that, so that it
    // is the focus a reader ends on: after Tab, and after the editor closes.
    announced_ = {-1, -1};
    QMetaObject::invokeMethod(this, &TDBGrid::announceCurrentCell, Qt::QueuedConnection);
}

void TDBGrid::announceCurrentCell() {
    const int row = model_->CurrentRow();
    if (!hasFocus() || row < 0 || column_ >= model_->columnCount()) return;
    if (announced_ == std::pair{row, column_}) return;
    announced_ = {row, column_};
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(GridAccessible::IndexOf(row, column_, model_->columnCount()));
    QAccessible::updateAccessibility(&event);
}

void TDBGrid::focusOutEvent(QFocusEvent* event) {
    announced_ = {-1, -1};
    QTableView::focusOutEvent(event);
    focusLeft(QApplication::focusWidget(), event->reason());
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress) {
            // Keys go to an editor the user can see: one scrolled out of
            // view comes back with its cell first.
            bringCurrentCellIntoView();
            auto* key = static_cast<QKeyEvent*>(event);
            const GridAction action = TDBGridKeyMap::ActionOf(*key);
            if (action == GridAction::None || editor_->KeepsKey(*key)) return false;
            if (TDBGridKeyMap::EditorKeeps(action)) {
                // The editor's own clipboard and menu. Only some platforms
                // turn the Menu key into a menu, and none Shift+F10: the
                // editor is sent its menu here.
                if (action == GridAction::ContextMenu) {
                    const QPoint caret =
                        editor_->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
                    QContextMenuEvent menu(QContextMenuEvent::Keyboard, caret,
                                           editor_->mapToGlobal(caret));
                    QApplication::sendEvent(editor_, &menu);
                    return true;
                }
                return false;
            }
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
