// TColumn: one stored column of a data grid, bound to a field by name.
//
// A column stores only what its definition gives; title and width default to
// those of its field while it has one, and to the field name and 64 pixels
// while it has none. The user's resizing sets Width for the rest of the run.
#pragma once

#include <QString>

class TColumn {
public:
    explicit TColumn(QString fieldName = {}) : FieldName(std::move(fieldName)) {}

    QString FieldName;
    bool Visible = true;
    // Empty: the field's name (or FieldName while there is no field).
    QString Title;
    // 0: from the field's display width (or 64 pixels without a field).
    int Width = 0;

    static constexpr int DefaultWidth = 64;
};
