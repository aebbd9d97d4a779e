// Reopening a query on one line of SQL, closing it first.
#include "Reopen.h"

void Reopen(TADOQuery& query, const std::string& sql) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(sql);
    query.Open();
}
