// The snapshot's scope: begun at construction, ended at the end of the scope
// unless handed on, so no failure between a snapshot's start and its reader
// leaves the connection inside it.
#include "data/writeback/SnapshotGuard.h"

SnapshotGuard::SnapshotGuard(ProviderConnection& connection) : connection_(&connection) {
    connection.BeginSnapshot();
}

SnapshotGuard::~SnapshotGuard() {
    if (connection_ != nullptr) connection_->EndSnapshot();
}
