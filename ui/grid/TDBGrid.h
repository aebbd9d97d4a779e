// TDBGrid: a grid over the rows of a data source.
//
// The grid shows its stored columns over the dataset's rows, with a title row
// and a narrow indicator column, and keeps its current row in step with the
// dataset's: moving in the grid moves the dataset, and every move of the
// dataset (a jump brings the row near the middle) moves the grid. While the
// dataset is closed the grid shows its titles over one blank row and ignores
// keys but Tab, which leaves it. Tab moves from column to column and on to
// the next row instead of leaving the grid; Ctrl+Tab and Ctrl+Shift+Tab
// always leave it for the next or previous control, so the keyboard is never
// caught in the grid.
//
// Editing (dgEditing, not ReadOnly) goes through the cell editor
// (TInplaceEdit). One rule holds for every way out of the current cell: a
// key of the key map (TDBGridKeyMap) other than Esc, a click on another cell
// or row, the scroll bar, the wheel, the focus going to another control of
// the window. The editor's typed text goes into the field first; text the
// field refuses is reported, the editor stays open with it on its cell, and
// nothing else happens. Only then does the key move, insert, delete or open
// the editor anew. Esc undoes the typing in the editor, and once the text is
// in the field cancels the row's changes. Scrolling keeps the editor open on
// its cell, out of view; the next key typed into it brings the cell back.
//
// The row is posted when the current row changes, not when the grid loses
// the focus. Leaving the grid drops an untouched new row. Leaving the grid
// is the focus going to another control of the grid's own window: the
// window losing activation, or closing, leaves everything as it is. Every
// error raised on the way goes to the application's error handling.
//
// The clipboard: Ctrl+C copies the current cell's text; Ctrl+V types the
// clipboard's text (its first line) into the current cell as typing would,
// by the same rules: a cell that takes no typing drops it, a character the
// field refuses or text longer than the field beeps and changes nothing.
// The context menu (a right click, Menu, Shift+F10) offers both, each
// disabled where it can do nothing. In the open editor these keys are the
// editor's own.
//
// Assistive technology reads the grid as a table of every row of the result
// (GridAccessible). While the grid has the focus the current cell is the
// focus, and each move, the focus coming to the grid and the editor closing
// tell it so; the open editor is named after its column.
//
// The parts: GridRowWindow places the window of rows that the model holds
// and the scroll bar over them, reading rows before they show;
// GridStoredDefinition reads the stored definition's properties; the key
// map names what each key does. The grid composes them and runs the rule.
// Its code lies in four files of one job each: TDBGrid.cpp (composition and
// layout), TDBGridEditing.cpp (the cell editor and the focus),
// TDBGridInput.cpp (keys and clicks) and TDBGridClipboard.cpp (the clipboard
// and the context menu).
#pragma once

#include <QScrollBar>
#include <QTableView>
#include <utility>
#include <vector>

#include "ui/grid/TColumn.h"
#include "ui/grid/TDBGridKeyMap.h"
#include "ui/grid/TInplaceEdit.h"

class GridRowWindow;
class QMenu;
class TDataSource;
class TDataSet;
class TDBGridModel;
class TIndicatorHeader;

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgTitles = 1u << 1,
    dgIndicator = 1u << 2,
    dgColumnResize = 1u << 3,
    dgColLines = 1u << 4,
    dgRowLines = 1u << 5,
    dgTabs = 1u << 6,
    dgRowSelect = 1u << 7,
    dgAlwaysShowSelection = 1u << 8,
    dgConfirmDelete = 1u << 9,
    dgCancelOnExit = 1u << 10,
    dgMultiSelect = 1u << 11,
};
using TDBGridOptions = unsigned;

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr TDBGridOptions DefaultOptions = dgEditing | dgTitles | dgIndicator |
                                                     dgColumnResize | dgColLines | dgRowLines |
                                                     dgTabs | dgConfirmDelete | dgCancelOnExit;

    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* dataSource);
    TDataSet* DataSet() const;

    // The stored columns, bound by field name.
    void SetColumns(const std::vector<TColumn>& columns);
    const std::vector<TColumn>& Columns() const;

    void SetOptions(TDBGridOptions options);
    bool ReadOnly = false;

    void SetTitleFont(const QFont& font);

    TDBGridModel* GridModel() const noexcept { return model_; }
    TIndicatorHeader* Indicator() const noexcept { return indicator_; }
    // The width a column takes from its field, or 64 pixels without one.
    // Where the columns' widths would add up to more than the cells' width,
    // the widest column taking its width from its field is narrowed by the
    // excess, down to its title's width, so that all are in view at once.
    int DefaultColumnWidth(int column) const;
    // How many whole rows fit in the visible area.
    int VisibleRowCount() const;
    // The scroll bar over the dataset's rows (its value is the top row,
    // from 0); shown while the dataset is open.
    QScrollBar* RowScrollBar() const noexcept;
    // The column that holds the current cell.
    int SelectedIndex() const;

    // Whether the current cell's field takes changes typed into the grid.
    bool CellTakesChanges(int column) const;
    // The cell editor, while it is open; null otherwise.
    TInplaceEdit* InplaceEditor() const { return editor_->IsOpen() ? editor_ : nullptr; }
    // The context menu, while it is shown; null otherwise.
    QMenu* ContextMenu() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent* event) override;
    // Rows scroll through the model's window, so Qt scrolls only columns.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    // The one rule for every way out of the current cell: typed text goes
    // into the field and the editor closes. False when the field refused
    // the text: it is reported, the editor stays open with it and has the
    // focus, and the caller does nothing more.
    bool leaveCell();
    // The same for scrolling, which keeps the editor open on its cell.
    bool putTypingIntoField();
    // Runs the key map's `action`.
    void perform(GridAction action);
    void escape();
    // Types `text` into the current cell, starting the row's editing.
    void typeInto(const QString& text);
    // Opens the editor on the current cell, on `typed` text or (null) on
    // the field's own, bringing the current row into view.
    void openEditor(const QString* typed);
    void placeEditor();
    // Scrolls the current cell into view whole, an open editor with it.
    void bringCurrentCellIntoView();
    // The focus went from the grid or its editor to `now`.
    void focusLeft(QWidget* now, Qt::FocusReason reason);
    // Tells assistive technology that the current cell has the focus, while
    // the grid has it and the cell is not the one it was told of last.
    void announceCurrentCell();

    // The current cell's text to the clipboard.
    void copyCell();
    // The clipboard's first line typed into the current cell, or into the
    // open editor at its caret.
    void pasteIntoCell();
    bool canCopy() const;
    bool canPaste() const;
    // Shows the context menu at `place` (global), or below the current cell.
    void showContextMenu(const QPoint* place);

    // Puts Qt's current cell on the current row in column_, or clears it
    // while that row is outside the window; places the editor.
    void showCurrentCell();
    // Makes `column` the current column, bringing the current row into view.
    void toColumn(int column);
    void moveColumn(int step, bool wrap);
    void moveRows(int distance);
    void updateLayoutForState();
    void applyColumnWidths();
    // The width that shows `column`'s title whole.
    int titleWidth(int column) const;
    bool editing() const;
    bool canChangeRows() const;

    TDBGridModel* model_;
    TIndicatorHeader* indicator_;
    GridRowWindow* rows_;
    TInplaceEdit* editor_;
    TDBGridOptions options_ = DefaultOptions;
    int column_ = 0;              // the current cell's column, kept across resets
    bool following_ = false;      // the grid is being moved to follow the dataset
    bool sizingColumns_ = false;  // widths are being set by the grid, not the user
    bool leaving_ = false;  // typed text is going into the field; its error box may move the focus
    // The cell (dataset row, column) assistive technology was last told has
    // the focus; none while the grid has it not.
    std::pair<int, int> announced_{-1, -1};
    QMenu* menu_ = nullptr;  // made when first shown
};
