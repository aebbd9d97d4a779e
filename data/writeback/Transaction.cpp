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
        // A connection lost on the way cannot roll back, and has no
        // transaction left: the COMMIT's error is the one to report.
        try {
            connection_.Execute("ROLLBACK");
        } catch (...) {
            if (!connection_.Broken()) throw;
        }
        throw;
    }
}

void Transaction::Rollback() {
    open_ = false;
    connection_.Execute("ROLLBACK");
}
