// Cells: equality, kind by kind.
#include "data/provider/Value.h"

bool Value::operator==(const Value& other) const {
    // Kinds are compared first, so Integer 1 never equals Real 1.0, nor Text "1".
    if (kind != other.kind) return false;
    switch (kind) {
        case ValueKind::Null:
            return true;
        case ValueKind::Integer:
            return integer == other.integer;
        case ValueKind::Real:
            // Plain double comparison: NaN never equals itself, and 0.0 equals -0.0.
            return real == other.real;
        case ValueKind::Text:
        // Text and Blob compare their bytes exactly, with no case or encoding folding.
        case ValueKind::Blob:
            return bytes == other.bytes;
    }
    return false;
}
