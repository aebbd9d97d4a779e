// TDBGrid, the clipboard and the context menu: Copy puts the current cell's
// text on the clipboard; Paste types the clipboard's first line into the
// current cell by the rules of typing (TDBGridEditing.cpp), or into the open
// editor at its caret; the menu offers both, each enabled only where it can
// act. The class's composition is in TDBGrid.cpp.
#include "ui/grid/TDBGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>

#include "data/dataset/TDataSet.h"
#include "ui/grid/TDBGridModel.h"

namespace {

// What the clipboard offers a single cell: its text up to the first line
// break, as a spreadsheet's copied cell ends in one.
QString FirstLine(const QString& text) {
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

}  // namespace

QMenu* TDBGrid::ContextMenu() const {
    return menu_ != nullptr && menu_->isVisible() ? menu_ : nullptr;
}

bool TDBGrid::canCopy() const {
    return model_->IsOpen() && model_->CurrentRow() >= 0 && model_->FieldOf(column_) != nullptr;
}

bool TDBGrid::canPaste() const {
    if (FirstLine(QGuiApplication::clipboard()->text()).isEmpty()) return false;
    return editor_->IsOpen() || CellTakesChanges(column_);
}

void TDBGrid::copyCell() {
    QGuiApplication::clipboard()->setText(model_->TextAt(model_->CurrentRow(), column_));
}

void TDBGrid::pasteIntoCell() {
    const QString text = FirstLine(QGuiApplication::clipboard()->text());
    if (text.isEmpty()) return;
    if (!editor_->IsOpen()) {
        typeInto(text);
        return;
    }
    // Into the open editor as typed there, by the editor's own rules.
    editor_->setFocus();
    if (!editor_->TakesText(text) ||
        editor_->text().size() - editor_->selectedText().size() + text.size() >
            editor_->maxLength()) {
        QApplication::beep();
        return;
    }
    editor_->insert(text);
}

void TDBGrid::showContextMenu(const QPoint* place) {
    if (menu_ == nullptr) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("GridMenu"));
        menu_->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, &TDBGrid::copyCell);
        menu_->addAction(QStringLiteral("&Paste"), QKeySequence::Paste, this,
                         &TDBGrid::pasteIntoCell);
    }
    const QList<QAction*> actions = menu_->actions();
    actions[0]->setEnabled(canCopy());
    actions[1]->setEnabled(model_->IsOpen() && canPaste());
    QPoint at;
    if (place != nullptr) {
        at = *place;
    } else {
        // From the keyboard: below the current cell, brought into view.
        bringCurrentCellIntoView();
        const QRect cell = visualRect(currentIndex());
        at = viewport()->mapToGlobal(cell.isEmpty() ? QPoint(0, 0) : cell.bottomLeft());
    }
    menu_->popup(at);
}

void TDBGrid::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QPoint at = event->globalPos();
        showContextMenu(&at);
        return;
    }
    // The keyboard's menu key: only where the grid itself takes keys.
    if (model_->IsOpen()) showContextMenu(nullptr);
}
