// SnapshotGuard: a snapshot of a provider connection (see ProviderConnection)
// for the length of a scope, or until it is handed on.
//
// The constructor begins the snapshot; leaving the scope ends it, whichever
// way it is left, unless Release() handed it to whoever ends it from then on
// (the reader of the result it was begun for). Ending never raises.
#pragma once

#include "data/provider/ProviderConnection.h"

class SnapshotGuard {
public:
    explicit SnapshotGuard(ProviderConnection& connection);
    ~SnapshotGuard();
    SnapshotGuard(const SnapshotGuard&) = delete;
    SnapshotGuard& operator=(const SnapshotGuard&) = delete;

    // The snapshot is no longer this guard's to end.
    void Release() noexcept { connection_ = nullptr; }

private:
    ProviderConnection* connection_;  // null once released
};
