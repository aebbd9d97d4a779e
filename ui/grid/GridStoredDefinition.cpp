// Reading the grid's stored properties: each property the stored definition
// sets reaches the grid once, as it is set; unknown ones are left alone.
#include "ui/grid/GridStoredDefinition.h"

#include <QHeaderView>
#include <cstdlib>

#include "ui/grid/TDBGrid.h"

void GridStoredDefinition::Read(TDBGrid& grid, const QByteArray& name) {
    if (name == "Columns") {
        grid.SetColumns(ColumnsOf(grid.property("Columns").toString()));
    } else if (name == "TitleFontHeight") {
        QFont title = grid.horizontalHeader()->font();
        title.setPixelSize(std::abs(grid.property("TitleFontHeight").toInt()));
        grid.SetTitleFont(title);
    }
}

std::vector<TColumn> GridStoredDefinition::ColumnsOf(const QString& stored) {
    std::vector<TColumn> columns;
    for (const QString& field : stored.split(QLatin1Char(','), Qt::SkipEmptyParts))
        columns.emplace_back(field.trimmed());
    return columns;
}
