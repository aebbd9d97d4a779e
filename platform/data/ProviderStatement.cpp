/*
 * Copies the row that the last Step() made current into a set of ResultColumns, one cell for each
 * column, and picks the append call from each cell's kind.
 */
#include "ProviderStatement.h"

// `columns` must point to ColumnCount() ResultColumns in column order, and `asText` needs one
// entry for each column.
void ProviderStatement::AppendRow(ResultColumn* columns, const std::vector<bool>& asText) {
    const int count = ColumnCount();
    for (int i = 0; i < count; ++i) {
        ResultColumn& column = columns[i];
        ValueKind kind = Kind(i);
        // A number cell in a column marked in asText is stored as the provider's own text of the
        // number.
        if ((kind == ValueKind::Integer || kind == ValueKind::Real) &&
            asText[static_cast<size_t>(i)]) {
            column.AppendBytes(ValueKind::Text, Text(i));
            continue;
        }
        switch (kind) {
            case ValueKind::Null:
                column.AppendNull();
                break;
            case ValueKind::Integer:
                column.AppendInteger(Integer(i));
                break;
            case ValueKind::Real:
                column.AppendReal(Real(i));
                break;
            case ValueKind::Text:
                column.AppendBytes(kind, Text(i));
                break;
            case ValueKind::Blob:
                column.AppendBytes(kind, Blob(i));
                break;
        }
    }
}

size_t ProviderStatement::AppendRows(ResultColumn* columns, const std::vector<bool>& asText,
                                     size_t rows) {
    // Hands the whole job to appendRowsOf with the same arguments.
    return appendRowsOf(*this, columns, asText, rows);
}
