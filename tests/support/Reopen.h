// Reopen: opens a query on one line of SQL in place of whatever it held,
// closing it first, as the tests of open results do before each select.
#pragma once

#include <string>

#include "data/dataset/TADOQuery.h"

void Reopen(TADOQuery& query, const std::string& sql);
