// A transaction's scope: BEGIN at construction, ROLLBACK on any other way
// out than Commit(), and a failed COMMIT rolled back.
#include "data/writeback/Transaction.h"

Transaction::Transaction(ProviderConnection& connection) : connection_(connection) {
    connection_.Execute("BEGIN");
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        connection_.Execute("ROLLBACK");
    } catch (...) {
        // See the header: the error under way is the one to report.
    }
}

void Transaction::Commit() {
    open_ = false;
    try {
        connection_.Execute("COMMIT");
    } catch (...) {
        try {
            connection_.Execute("ROLLBACK");
        } catch (...) {
            // See the header: no transaction is left, and the COMMIT's
            // error is the one to report.
        }
        throw;
    }
}

void Transaction::Rollback() {
    open_ = false;
    connection_.Execute("ROLLBACK");
}
