// What every provider's statement shares: appending its rows to the
// columns of a client-side result.
#include "data/provider/ProviderStatement.h"

size_t ProviderStatement::AppendRows(ResultColumn* columns, const std::vector<bool>& asText,
                                     size_t rows) {
    return appendRowsOf(*this, columns, asText, rows);
}
