// A transaction's scope: begun at construction, rolled back on any other way
// out than Commit(), and a failed commit rolled back.
#include "data/writeback/Transaction.h"

Transaction::Transaction(ProviderConnection& connection) : connection_(connection) {
    connection_.Begin();
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        connection_.Rollback();
    } catch (...) {
        // See the header: the error under way is the one to report.
    }
}

void Transaction::Commit() {
    open_ = false;
    try {
        connection_.Commit();
    } catch (...) {
        try {
            connection_.Rollback();
        } catch (...) {
            // See the header: no transaction is left, and the commit's
            // error is the one to report.
        }
        throw;
    }
}

void Transaction::Rollback() {
    open_ = false;
    connection_.Rollback();
}
