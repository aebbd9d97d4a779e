// A large object's text: the whole content for AsString, only its kind in a
// grid cell.
#include "data/fields/TBlobField.h"

std::string TBlobField::FormatDisplay(const Value& value) const {
    bool memo = DataType() != TFieldType::ftBlob;
    if (value.IsNull()) return memo ? "(Memo)" : "(Blob)";
    return memo ? "(MEMO)" : "(BLOB)";
}
