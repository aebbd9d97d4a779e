// PostgresColumnType: what a PostgreSQL result column's type means here.
//
// The declared type is the name FieldFactory knows for the type, from its OID
// and type modifier (VARCHAR(50), NUMERIC(10,2), INT4, ...); a type it has no
// kind for gets none, so its field follows the values, which come as the
// server's text of them. The cell kind says how the server's text of a value
// becomes a cell: integers as Integer, floats as Real, bool as Integer 0/1
// (the cell every provider gives a yes/no value), numeric as Integer where
// its field is an integer
// (no decimals, fewer than 10 digits) and as Real otherwise, bytea as Blob
// bytes, and everything else (text, dates and times in ISO form) as Text.
#pragma once

#include <string>

class PostgresColumnType {
public:
    enum class Cell { Integer, Real, Boolean, Bytes, Text };

    PostgresColumnType(unsigned int typeOid, int typeModifier);

    const std::string& DeclaredType() const noexcept { return declared_; }
    Cell CellKind() const noexcept { return cell_; }

private:
    std::string declared_;
    Cell cell_ = Cell::Text;
};
