// The indicator column: its fixed width, and the mark it paints on the
// current row from the dataset's state (arrow, I-beam, asterisk); it paints
// no mark while the dataset is closed or empty.
#include "ui/grid/TIndicatorHeader.h"

#include <QPainter>
#include <QPainterPath>

#include "data/dataset/TDataSet.h"
#include "ui/grid/TDBGridModel.h"

// Fixed sections that can't be clicked, and a fixed width, so the indicator column can be neither
// resized nor used to select rows.
TIndicatorHeader::TIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setFixedWidth(IndicatorWidth);
}

// Keeps the base class's height but reports IndicatorWidth, so a layout asking for the hint agrees
// with setFixedWidth.
QSize TIndicatorHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setWidth(IndicatorWidth);
    return size;
}

TIndicatorHeader::Mark TIndicatorHeader::MarkOf(int row) const {
    auto* grid = qobject_cast<TDBGridModel*>(model());
    // CurrentModelRow is -1 when the dataset is closed or empty or the current row lies outside
    // the window, so no section matches and no mark is drawn.
    if (grid == nullptr || row < 0 || row != grid->CurrentModelRow()) return Mark::None;
    // DataSet() is not null here: CurrentModelRow is only 0 or more when CurrentRow found a
    // dataset. Any state other than browse, edit or insert draws no mark.
    switch (grid->DataSet()->State()) {
        case TDataSetState::dsEdit:
            return Mark::Editing;
        case TDataSetState::dsInsert:
            return Mark::Inserting;
        case TDataSetState::dsBrowse:
            return Mark::Current;
        default:
            return Mark::None;
    }
}

void TIndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The base painting runs between save and restore, so the pen and brush it sets don't carry
    // over to the mark.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    Mark mark = MarkOf(logicalIndex);
    if (mark == Mark::None) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QColor ink = palette().color(QPalette::WindowText);
    painter->setPen(ink);
    painter->setBrush(ink);
    // Every mark is drawn around the section's centre and stays within 4 pixels of it each way,
    // inside the 11-pixel column.
    const QPoint centre = rect.center();
    switch (mark) {
        case Mark::Current: {
            // A small right-pointing triangle.
            QPainterPath arrow;
            arrow.moveTo(centre.x() - 2, centre.y() - 4);
            arrow.lineTo(centre.x() + 2, centre.y());
            arrow.lineTo(centre.x() - 2, centre.y() + 4);
            arrow.closeSubpath();
            painter->drawPath(arrow);
            break;
        }
        case Mark::Editing:
            // The I-beam is an 8-pixel stem with a 4-pixel bar at its top and at its bottom.
            painter->drawLine(centre.x(), centre.y() - 4, centre.x(), centre.y() + 4);
            painter->drawLine(centre.x() - 2, centre.y() - 4, centre.x() + 2, centre.y() - 4);
            painter->drawLine(centre.x() - 2, centre.y() + 4, centre.x() + 2, centre.y() + 4);
            break;
        case Mark::Inserting:
            // The asterisk is a 6-pixel plus with a 4-pixel diagonal cross over it.
            painter->drawLine(centre.x(), centre.y() - 3, centre.x(), centre.y() + 3);
            painter->drawLine(centre.x() - 3, centre.y(), centre.x() + 3, centre.y());
            painter->drawLine(centre.x() - 2, centre.y() - 2, centre.x() + 2, centre.y() + 2);
            painter->drawLine(centre.x() - 2, centre.y() + 2, centre.x() + 2, centre.y() - 2);
            break;
        case Mark::None:
            break;
    }
    painter->restore();
}
