// Transaction: one write transaction of a provider connection, for the
// length of a scope. The constructor begins it (ProviderConnection::Begin);
// Commit() or Rollback() ends it; leaving the scope any other way, by an
// exception above all, rolls it back.
//
// That implicit rollback never throws: the database may have ended the
// transaction with the error already, and the error under way is the one to
// report. So does the rollback after a failed commit: the commit's error is
// the outcome. An explicit Rollback() reports its own failure.
#pragma once

#include "data/provider/ProviderConnection.h"

class Transaction {
public:
    explicit Transaction(ProviderConnection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Commits. A commit that fails (another process still reading) would
    // keep the transaction open, and every later command of the connection
    // would run inside it, never to be written: it is rolled back, and the
    // commit's error thrown. Where that rollback fails, the database has
    // ended the transaction itself (SQLite rolls back on the I/O error that
    // failed the commit; a lost connection takes it along), and the
    // commit's error still goes.
    void Commit();
    void Rollback();

private:
    ProviderConnection& connection_;
    bool open_ = true;
};
