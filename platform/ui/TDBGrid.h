// TDBGrid: a grid over the rows of a data source.
//
// The grid shows its stored columns over the dataset's rows, with a title row
// and a narrow indicator column, and keeps its current row in step with the
// dataset's: moving in the grid moves the dataset, and every move of the
// dataset (a jump brings the row near the middle) moves the grid. While the
// dataset is closed the grid shows its titles over one blank row and ignores
// keys. Tab moves from column to column and on to the next row instead of
// leaving the grid.
//
// Editing (dgEditing, not ReadOnly): typing into a cell that takes changes
// starts editing the row (on an empty result, a new row) and opens the cell
// editor; F2, Enter or a click on the current cell open it too. Enter in the
// editor puts its text into the field without posting; so does moving to
// another cell, or leaving the grid. The row is posted when the current row
// changes, not when the grid loses the focus. Esc first undoes the typing in
// the editor, then cancels the row's changes. Insert adds a row before the
// current one, Down on the last row appends one, Ctrl+Del deletes the current
// row after asking. An untouched new row is dropped when the focus leaves
// the grid. Number cells refuse other characters with a beep; keys that
// would change a cell that takes no changes are dropped without a word.
// Every error raised by these goes to the application's error display.
//
// The grid's model is a window of the rows that fit, and the grid's own row
// scroll bar covers the dataset's whole row count (the dataset's estimate
// until every row is read; the bar settles on the exact count without moving
// the rows in view): scrolling moves the window
// (the current row stays where it is in the dataset), and rows scrolled into
// view are read before they are painted. Neither the grid nor Qt's view keeps
// anything per dataset row, so a grid over ten million rows costs what one
// over a screenful does.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <functional>
#include <vector>

#include "TColumn.h"

class TDataSource;
class TDataSet;
class TDBGridModel;
class TIndicatorHeader;

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
    dgMultiSelect = 1u << 12,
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

    TDBGridOptions Options() const noexcept { return options_; }
    void SetOptions(TDBGridOptions options);
    bool ReadOnly = false;

    void SetTitleFont(const QFont& font);

    TDBGridModel* GridModel() const noexcept { return model_; }
    TIndicatorHeader* Indicator() const noexcept { return indicator_; }
    // The width a column takes from its field, or 64 pixels without one.
    int DefaultColumnWidth(int column) const;
    // How many whole rows fit in the visible area.
    int VisibleRowCount() const;
    // The scroll bar over the dataset's rows (its value is the top row,
    // from 0); shown while the dataset is open.
    QScrollBar* RowScrollBar() const noexcept { return rowBar_; }
    // The column that holds the current cell.
    int SelectedIndex() const;

    // Whether the current cell's field takes changes typed into the grid.
    bool CellTakesChanges(int column) const;
    // The cell editor, while it is open; null otherwise.
    QLineEdit* InplaceEditor() const { return editorOpen_ ? editor_ : nullptr; }

    // Runs a grid action that may raise inside the application's error
    // handling; set by the application object. Unset, errors propagate.
    static inline std::function<void(const std::function<void()>&)> RunGuarded;
    // Asks whether to delete the current row; set by the application object.
    // Unset, the grid deletes without asking.
    static inline std::function<bool(const QString& question)> ConfirmDelete;

protected:
    // Reads the stored definition's dynamic properties: "Columns" (field
    // names separated by commas) and "TitleFontHeight" (pixels, negative for
    // the character height as stored).
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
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
    void followDataSet(int row, bool centre);
    // Shows dataset row `top` first (kept within the scroll bar's range),
    // reading the rows that come into view first, and sets the current cell,
    // the row bar and the editor to match.
    void scrollRowsTo(int top);
    // The highest top row: the last row shows at the bottom.
    int maxTop() const;
    // Sizes the window to the rows that fit the cells.
    void fitWindow();
    // Puts Qt's current cell on the current row in column_, or clears it
    // while that row is outside the window.
    void showCurrentCell();
    // Makes `column` the current column, bringing the current row into view.
    void toColumn(int column);
    void updateLayoutForState();
    void applyColumnWidths();
    // Runs `action` inside the error handling; false when it raised.
    bool guarded(const std::function<void()>& action);
    bool editing() const;
    // Opens the cell editor on the current cell with `text`.
    void openEditor(const QString& text, bool selectAll);
    void placeEditor();
    void closeEditor();
    // Puts the editor's text into its field and closes the editor; false
    // (and the editor stays open) when the field refused it.
    bool commitEditor();
    // The focus left the grid and its editor.
    void leftGrid();
    bool handleEditorKey(QKeyEvent* event);
    void typeInto(const QString& text);
    void moveColumn(int step, bool wrap);
    void moveRows(int distance);

    TDBGridModel* model_;
    TIndicatorHeader* indicator_;
    QScrollBar* rowBar_;
    bool syncingBar_ = false;  // the bar is being set from the window
    TDataSource* dataSource_ = nullptr;
    TDBGridOptions options_ = DefaultOptions;
    int column_ = 0;              // the current cell's column, kept across resets
    bool following_ = false;      // the grid is being moved to follow the dataset
    bool sizingColumns_ = false;  // widths are being set by the grid, not the user
    QLineEdit* editor_;
    bool editorOpen_ = false;
    QString editorOriginal_;  // the field's text when the editor opened
    bool leaving_ = false;    // the focus is leaving; errors may move it again
};
