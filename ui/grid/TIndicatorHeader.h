// TIndicatorHeader: the narrow column at a grid's left that marks the current row.
//
// The current row shows an arrow while browsing, an I-beam while it is being
// edited and an asterisk while it is a new row; no row is marked while the
// dataset is closed or empty.
#pragma once

#include <QHeaderView>

class TDBGridModel;

class TIndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int IndicatorWidth = 11;

    explicit TIndicatorHeader(QWidget* parent = nullptr);

    // What the indicator shows for the grid's model row `row`.
    enum class Mark { None, Current, Editing, Inserting };
    Mark MarkOf(int row) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
