// Transaction: one transaction of a provider connection, for the length of a
// scope. The constructor begins it (BEGIN); Commit() or Rollback() ends it;
// leaving the scope any other way, by an exception above all, rolls it back.
//
// That implicit rollback never throws: the database may have ended the
// transaction with the error already, and the error under way is the one to
// report. An explicit Rollback(), and the one after a failed COMMIT, report
// their own failure.
#pragma once

#include "data/provider/ProviderConnection.h"

class Transaction {
public:
    explicit Transaction(ProviderConnection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Commits. A COMMIT that fails (another process still reading) would
    // keep the transaction open, and every later command of the connection
    // would run inside it, never to be written: it is rolled back, and the
    // COMMIT's error thrown.
    void Commit();
    void Rollback();

private:
    ProviderConnection& connection_;
    bool open_ = true;
};
