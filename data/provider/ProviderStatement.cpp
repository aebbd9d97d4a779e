// What every provider's statement shares: appending its rows to the
// columns of a client-side result, in one go or as if read ahead, and a
// cell taken as a value.
#include "data/provider/ProviderStatement.h"

size_t ProviderStatement::AppendRows(ResultColumn* columns, const std::vector<bool>& asText,
                                     size_t rows) {
    return appendRowsOf(*this, columns, asText, rows);
}

std::shared_ptr<CallInFlight> ProviderStatement::ReadAhead(ResultColumn* columns,
                                                           const std::vector<bool>& asText,
                                                           size_t rows, std::shared_ptr<void>) {
    auto call = std::make_shared<CallInFlight>(std::string());
    try {
        call->Finish(nullptr, static_cast<int64_t>(AppendRows(columns, asText, rows)));
    } catch (...) {
        call->Finish(std::current_exception());
    }
    return call;
}

Value ProviderStatement::Cell(int column, bool asText) const {
    const ValueKind kind = Kind(column);
    if (kind == ValueKind::Null) return Value::Null();
    if (asText) return Value::Text(Text(column));
    switch (kind) {
        case ValueKind::Integer:
            return Value::Integer(Integer(column));
        case ValueKind::Real:
            return Value::Real(Real(column));
        case ValueKind::Blob:
            return Value::Blob(Blob(column));
        default:
            return Value::Text(Text(column));
    }
}
