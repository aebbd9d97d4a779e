// TFieldType: the kinds of value a field can hold.
#pragma once

enum class TFieldType {
    ftUnknown,
    ftString,      // text of a declared size
    ftWideString,  // text of a declared size (every text is Unicode here)
    ftShortint,    // 8-bit integer
    ftSmallint,    // 16-bit integer
    ftInteger,     // 32-bit integer
    ftLargeint,    // 64-bit integer
    ftAutoInc,     // 32-bit integer that the database fills
    ftBoolean,
    ftFloat,
    ftBCD,       // fixed point with four decimals
    ftCurrency,  // fixed point with four decimals, a money column
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,     // raw bytes of a fixed size
    ftVarBytes,  // raw bytes up to a size
    ftBlob,      // large object of raw bytes
    ftMemo,      // large object of text
    ftWideMemo,
};
