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
// The grid reads values only for the rows it paints, so its cost does not
// grow with the number of rows.
#pragma once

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
    static constexpr TDBGridOptions DefaultOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize |
                                                     dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                                                     dgCancelOnExit;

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
    // The column that holds the current cell.
    int SelectedIndex() const;

    // Runs a grid action that may raise; by default the application's error
    // handling (set by the application object), else the action as it is.
    static inline std::function<void(const std::function<void()>&)> RunGuarded;

protected:
    // Reads the stored definition's dynamic properties: "Columns" (field
    // names separated by commas) and "TitleFontHeight" (pixels, negative for
    // the character height as stored).
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool focusNextPrevChild(bool next) override;

private:
    void followDataSet(int row, bool centre);
    void updateLayoutForState();
    void applyColumnWidths();
    void guarded(const std::function<void()>& action);
    void moveColumn(int step, bool wrap);
    void moveRows(int distance);

    TDBGridModel* model_;
    TIndicatorHeader* indicator_;
    TDataSource* dataSource_ = nullptr;
    TDBGridOptions options_ = DefaultOptions;
    bool following_ = false;     // the grid is being moved to follow the dataset
    bool sizingColumns_ = false;  // widths are being set by the grid, not the user
};
