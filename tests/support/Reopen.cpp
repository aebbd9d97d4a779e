#include "Reopen.h"

void Reopen(TADOQuery& query, const std::string& sql) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(sql);
    query.Open();
}
