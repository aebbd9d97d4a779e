// The meaning of each PostgreSQL type OID here: the declared type name the
// fields know, and how the server's text of a value becomes a cell.
#include "PostgresColumnType.h"

namespace {

// Type OIDs fixed in PostgreSQL's catalogue (pg_type.dat).
enum : unsigned int {
    kBool = 16,
    kBytea = 17,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kNumeric = 1700,
};

// A character type's modifier is its length plus the 4 bytes of a header;
// numeric's packs precision and scale above that header.
constexpr int kHeader = 4;

}  // namespace

PostgresColumnType::PostgresColumnType(unsigned int typeOid, int typeModifier) {
    // The types whose name takes no modifier.
    struct Fixed {
        unsigned int oid;
        const char* name;
        Cell cell;
    };
    static constexpr Fixed fixed[] = {
        {kBool, "BOOL", Cell::Boolean},        {kBytea, "BYTEA", Cell::Bytes},
        {kInt2, "INT2", Cell::Integer},        {kInt4, "INT4", Cell::Integer},
        {kInt8, "INT8", Cell::Integer},        {kOid, "INT8", Cell::Integer},
        {kFloat4, "FLOAT4", Cell::Real},       {kFloat8, "FLOAT8", Cell::Real},
        {kText, "TEXT", Cell::Text},           {kName, "VARCHAR(63)", Cell::Text},
        {kDate, "DATE", Cell::Text},           {kTime, "TIME", Cell::Text},
        {kTimestamp, "TIMESTAMP", Cell::Text},
    };
    for (const Fixed& type : fixed) {
        if (type.oid == typeOid) {
            declared_ = type.name;
            cell_ = type.cell;
            return;
        }
    }
    if (typeOid == kVarchar || typeOid == kBpchar) {
        declared_ = typeOid == kVarchar ? "VARCHAR" : "CHAR";
        if (typeModifier >= kHeader)
            declared_ += "(" + std::to_string(typeModifier - kHeader) + ")";
    } else if (typeOid == kNumeric) {
        declared_ = "NUMERIC";
        cell_ = Cell::Real;
        if (typeModifier >= kHeader) {
            const int packed = typeModifier - kHeader;
            const int precision = (packed >> 16) & 0xffff;
            // An 11-bit signed scale: below zero rounds to tens, hundreds...
            const int scale = ((packed & 0x7ff) ^ 1024) - 1024;
            declared_ += "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
            if (precision > 0 && precision < 10 && scale <= 0) cell_ = Cell::Integer;
        }
    }
}
