// FieldFactory: the field for each column of a result.
//
// The kind comes from the column's declared type (SQL's usual names, in any
// case); a column without one (an expression such as sum(x)) or with a type
// name of no known meaning takes the kind of the values it holds. No value is
// ever narrowed: a declared integer column holding wider integers becomes a
// 64-bit field, one holding fractions a floating-point field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/fields/TField.h"
#include "data/provider/ColumnInfo.h"
#include "data/result/ResultColumn.h"

namespace FieldFactory {

// Whether the column's cells are to be read as text, whatever the provider
// holds them as (a number that a text column holds reads as its text).
bool ReadsAsText(const ColumnInfo& column);

std::unique_ptr<TField> Create(FieldValues& values, int index, std::string fieldName,
                               const ColumnInfo& column, const ResultColumn& cells, bool enableBCD);

// Field names for the columns: the result's names, "COLUMN<n>" (n from 1)
// for a nameless one, "<name>_<k>" for a name already taken in any case.
std::vector<std::string> FieldNames(const std::vector<std::string>& columnNames);

}  // namespace FieldFactory
