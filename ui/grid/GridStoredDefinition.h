// GridStoredDefinition: a data grid's part of the stored window definition.
//
// The setupUi code of a stored definition hands the grid its settings as
// dynamic properties: "Columns", the field names of the stored columns in
// their order, separated by commas; "TitleFontHeight", the title font's
// height in pixels (negative, as stored, for the character height). Reading
// a property applies it to the grid; any other property is none of the
// grid's business and is left alone.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "ui/grid/TColumn.h"

class TDBGrid;

class GridStoredDefinition {
public:
    // Applies the property `name` as the grid now holds it.
    static void Read(TDBGrid& grid, const QByteArray& name);
    // The columns of a stored "Columns" text; blanks around names are dropped.
    static std::vector<TColumn> ColumnsOf(const QString& stored);
};
