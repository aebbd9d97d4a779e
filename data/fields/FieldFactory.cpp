// The kind of field for each column: the declared type's name decides where
// it has a meaning, else the kinds of the values held; no value is narrowed.
#include "data/fields/FieldFactory.h"

#include <cctype>
#include <cstdlib>
#include <limits>

#include "core/TextConversions.h"
#include "data/fields/TBCDField.h"
#include "data/fields/TBlobField.h"
#include "data/fields/TBooleanField.h"
#include "data/fields/TBytesField.h"
#include "data/fields/TDateTimeField.h"
#include "data/fields/TFloatField.h"
#include "data/fields/TIntegerField.h"
#include "data/fields/TStringField.h"

namespace {

// Maps each result column to a field object by deciding its kind, size and precision. classify
// reads the upper-cased declared type name, its base word and up to two numbers in parentheses,
// and gives a family and field type. When the name has no known meaning (family Values), Create
// falls back to the kinds of values the column's cells were seen to hold. Any real value turns an
// integer family into floating point, and integerKindFor widens a declared integer kind to fit the
// values seen. FieldNames is separate: it makes the column names unique without regard to case.
enum class Family {
    Values,
    Text,
    LargeText,
    Integer,
    Float,
    Fixed,
    Boolean,
    DateTime,
    Bytes,
    LargeBytes
};

struct DeclaredType {
    Family family = Family::Values;
    TFieldType type = TFieldType::ftUnknown;
    // -1 when there are no parentheses or no leading number in them; the CHAR branch overrides it
    // to 1.
    int size = 0;       // first number in parentheses, or -1
    int precision = 0;  // for Fixed
};

// A name with no parentheses keeps base as the whole text, since substr with npos takes
// everything. Trailing spaces are trimmed, so "DECIMAL (8, 0)" gives base "DECIMAL", first 8 and
// second 0; strtol skips the space after the comma.
DeclaredType classify(const std::string& declared, bool enableBCD) {
    std::string text = UpperCase(declared);
    size_t open = text.find('(');
    std::string base = text.substr(0, open);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    int first = -1, second = -1;
    if (open != std::string::npos) {
        const char* p = text.c_str() + open + 1;
        char* end = nullptr;
        long a = std::strtol(p, &end, 10);
        if (end != p) {
            // A number above INT_MAX is capped, so the cast cannot wrap.
            first = static_cast<int>(std::min<long>(a, std::numeric_limits<int>::max()));
            while (*end == ' ') ++end;
            if (*end == ',') {
                long b = std::strtol(end + 1, &end, 10);
                second = static_cast<int>(b);
            }
        }
    }
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (base == name) return true;
        }
        return false;
    };
    DeclaredType result;
    result.size = first;
    // An empty base, as from "" or "(10)", stays Values and is decided by the cell values.
    if (base.empty()) return result;
    if (is({"BOOLEAN", "BOOL", "BIT", "YESNO", "LOGICAL"})) {
        result.family = Family::Boolean;
        result.type = TFieldType::ftBoolean;
    } else if (is({"TINYINT", "INT1", "BYTE"})) {
        result.family = Family::Integer;
        result.type = TFieldType::ftShortint;
    } else if (is({"SMALLINT", "INT2", "SHORT"})) {
        result.family = Family::Integer;
        result.type = TFieldType::ftSmallint;
    } else if (is({"INT", "INTEGER", "MEDIUMINT", "INT4", "LONG"})) {
        result.family = Family::Integer;
        result.type = TFieldType::ftInteger;
    } else if (is({"BIGINT", "INT8", "UNSIGNED BIG INT"})) {
        result.family = Family::Integer;
        result.type = TFieldType::ftLargeint;
    } else if (is({"REAL", "FLOAT", "DOUBLE", "DOUBLE PRECISION", "FLOAT4", "FLOAT8", "SINGLE"})) {
        result.family = Family::Float;
        result.type = TFieldType::ftFloat;
    } else if (is({"DECIMAL", "NUMERIC", "DEC", "NUMBER", "CURRENCY", "MONEY", "SMALLMONEY"})) {
        bool money = is({"CURRENCY", "MONEY", "SMALLMONEY"});
        if (!enableBCD) {
            result.family = Family::Float;
            result.type = TFieldType::ftFloat;
        } else if (!money && first > 0 && first < 10 && second <= 0) {
            // No decimals and fewer than 10 digits: an integer.
            result.family = Family::Integer;
            result.type = TFieldType::ftInteger;
        } else {
            result.family = Family::Fixed;
            result.type = money ? TFieldType::ftCurrency : TFieldType::ftBCD;
            // Without a size, "MONEY" gets precision 19 and "DECIMAL" gets 18.
            result.precision = first > 0 ? first : (money ? 19 : 18);
        }
    } else if (is({"DATE"})) {
        result.family = Family::DateTime;
        result.type = TFieldType::ftDate;
    } else if (is({"TIME"})) {
        result.family = Family::DateTime;
        result.type = TFieldType::ftTime;
    } else if (is({"DATETIME", "TIMESTAMP", "SMALLDATETIME"})) {
        result.family = Family::DateTime;
        result.type = TFieldType::ftDateTime;
    } else if (is({"BINARY", "VARBINARY", "BINARY VARYING"})) {
        // "BINARY(16)" gives ftBytes of size 16 and "VARBINARY(16)" gives ftVarBytes. Either one
        // without a size is a blob.
        result.family = first > 0 ? Family::Bytes : Family::LargeBytes;
        result.type = first > 0 ? (base == "BINARY" ? TFieldType::ftBytes : TFieldType::ftVarBytes)
                                : TFieldType::ftBlob;
    } else if (is({"BLOB", "BYTEA", "IMAGE", "LONGBINARY", "LONGBLOB", "MEDIUMBLOB"})) {
        result.family = Family::LargeBytes;
        result.type = TFieldType::ftBlob;
    } else if (base.find("CHAR") != std::string::npos || base.find("TEXT") != std::string::npos ||
               base.find("CLOB") != std::string::npos || is({"STRING", "MEMO"})) {
        // A size makes a text field of that size; text without one is a
        // large object, but CHAR alone means one character, as in SQL.
        if (first > 0) {
            result.family = Family::Text;
            result.type = TFieldType::ftWideString;
        } else if (is({"CHAR", "NCHAR", "CHARACTER"})) {
            result.family = Family::Text;
            result.type = TFieldType::ftWideString;
            result.size = 1;
        } else {
            result.family = Family::LargeText;
            result.type = TFieldType::ftWideMemo;
        }
    } else if (base.find("INT") != std::string::npos) {
        // Any other name that contains INT, such as "UNSIGNED INTEGER", gets the widest integer
        // kind so that no value is narrowed.
        result.family = Family::Integer;
        result.type = TFieldType::ftLargeint;
    }
    return result;
}

// A mask for one ValueKind, tested against ResultColumn::KindsSeen.
constexpr unsigned bit(ValueKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

int maxCharacters(const ResultColumn& cells) {
    // A display width of at least 1, even when every cell is empty or NULL, capped to fit an int.
    return static_cast<int>(std::min<size_t>(std::max<size_t>(cells.MaxTextCharacters(), 1),
                                             std::numeric_limits<int>::max()));
}

// The declared integer kind, or the narrowest wider one that holds every value.
TFieldType integerKindFor(TFieldType declared, const ResultColumn& cells) {
    // When no integer was seen, there is no range to check, so the declared kind stands.
    if (!(cells.KindsSeen() & bit(ValueKind::Integer))) return declared;
    auto within = [&](int64_t low, int64_t high) {
        return cells.MinInteger() >= low && cells.MaxInteger() <= high;
    };
    switch (declared) {
        case TFieldType::ftShortint:
        case TFieldType::ftSmallint:
            // Example: ftShortint holding -200..100 fails the 8-bit range but fits 16 bits, so it
            // becomes ftSmallint. With 40000 it would be ftInteger.
            if (declared == TFieldType::ftShortint && within(INT8_MIN, INT8_MAX)) return declared;
            if (within(INT16_MIN, INT16_MAX)) return TFieldType::ftSmallint;
            return within(INT32_MIN, INT32_MAX) ? TFieldType::ftInteger : TFieldType::ftLargeint;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            // ftAutoInc whose largest value is 3000000000 becomes ftLargeint and loses the
            // auto-increment kind.
            return within(INT32_MIN, INT32_MAX) ? declared : TFieldType::ftLargeint;
        default:
            return declared;
    }
}

}  // namespace

namespace FieldFactory {

bool ReadsAsText(const ColumnInfo& column) {
    // BCD only changes the numeric families, so passing true gives the same answer for text as
    // false would.
    Family family = classify(column.declaredType, true).family;
    return family == Family::Text || family == Family::LargeText;
}

std::unique_ptr<TField> Create(FieldValues& values, int index, std::string fieldName,
                               const ColumnInfo& column, const ResultColumn& cells,
                               bool enableBCD) {
    DeclaredType declared = classify(column.declaredType, enableBCD);
    const unsigned kinds = cells.KindsSeen();
    const bool hasReal = kinds & bit(ValueKind::Real);
    int textWidth = 0;  // of a text field without a declared size

    // A blob value wins over text, and text wins over integers. A column with no typed values at
    // all, for example only NULLs, falls to floating point.
    if (declared.family == Family::Values) {
        if (kinds & bit(ValueKind::Blob)) {
            declared = {Family::LargeBytes, TFieldType::ftBlob, 0, 0};
        } else if (kinds & bit(ValueKind::Text)) {
            // No declared size: the column takes text of any length, and the
            // longest value read only sets how wide it shows.
            declared = {Family::Text, TFieldType::ftWideString, 0, 0};
            textWidth = maxCharacters(cells);
        } else if (kinds & bit(ValueKind::Integer) && !hasReal) {
            declared = {Family::Integer, TFieldType::ftInteger, 0, 0};
        } else {
            declared = {Family::Float, TFieldType::ftFloat, 0, 0};
        }
    }
    // This also turns a BCD-off "DECIMAL(8,0)" that turned out integral back into nothing narrower
    // than float. A declared INTEGER column with one value of 1.5 becomes a float field.
    if (declared.family == Family::Integer && hasReal)
        declared = {Family::Float, TFieldType::ftFloat, 0, 0};

    switch (declared.family) {
        case Family::Integer: {
            TFieldType type = declared.type;
            // Only a plain 32-bit integer column is marked auto-increment. integerKindFor may
            // still widen it to ftLargeint.
            if (column.autoIncrement && type == TFieldType::ftInteger) type = TFieldType::ftAutoInc;
            return std::make_unique<TIntegerField>(values, index, std::move(fieldName),
                                                   integerKindFor(type, cells));
        }
        case Family::Float:
            return std::make_unique<TFloatField>(values, index, std::move(fieldName));
        case Family::Fixed:
            return std::make_unique<TBCDField>(values, index, std::move(fieldName), declared.type,
                                               declared.precision);
        case Family::Boolean:
            return std::make_unique<TBooleanField>(values, index, std::move(fieldName));
        case Family::DateTime:
            return std::make_unique<TDateTimeField>(values, index, std::move(fieldName),
                                                    declared.type);
        case Family::Text:
            return std::make_unique<TStringField>(values, index, std::move(fieldName),
                                                  declared.type, declared.size, textWidth);
        case Family::LargeText:
        case Family::LargeBytes:
            return std::make_unique<TBlobField>(values, index, std::move(fieldName), declared.type);
        case Family::Bytes:
            return std::make_unique<TBytesField>(values, index, std::move(fieldName), declared.type,
                                                 declared.size);
        case Family::Values:
            break;
    }
    // Values was replaced before the switch, so the switch returns in every family this code
    // produces.
    return std::make_unique<TFloatField>(values, index, std::move(fieldName));
}

// Each name is checked against the names already produced, generated ones included. Example: "id",
// "ID", "ID_1", "" gives "id", "ID_1", "ID_1_1", "COLUMN4".
std::vector<std::string> FieldNames(const std::vector<std::string>& columnNames) {
    std::vector<std::string> names;
    auto taken = [&](const std::string& candidate) {
        std::string wanted = UpperCase(candidate);
        for (const auto& name : names) {
            if (UpperCase(name) == wanted) return true;
        }
        return false;
    };
    for (size_t i = 0; i < columnNames.size(); ++i) {
        std::string name = columnNames[i].empty()
                               ? std::string("COLUMN").append(std::to_string(i + 1))
                               : columnNames[i];
        if (taken(name)) {
            int suffix = 1;
            while (taken(std::string(name).append("_").append(std::to_string(suffix)))) ++suffix;
            name += '_';
            name += std::to_string(suffix);
        }
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace FieldFactory
