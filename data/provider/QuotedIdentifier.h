// QuotedIdentifier: a table or column name as SQL text that names exactly
// it, in the standard form both providers read: in double quotes, with each
// double quote inside written twice. Any name, of any characters, stays one
// identifier and never becomes SQL of its own.
#pragma once

#include <string>
#include <string_view>

std::string QuotedIdentifier(std::string_view name);
