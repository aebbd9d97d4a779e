// MeasureLockWait: the insert command on a SQLite file whose write lock
// another process holds for kHoldMs, on a WAL file or on a rollback-journal
// file; the window's file is made afresh before and removed after.
#pragma once

#include "DialogWatch.h"
#include "LockFigures.h"
#include "NotedErrors.h"

// The insert button clicked while the holder keeps the file for kHoldMs.
LockFigures MeasureLockWait(bool wal, NotedErrors& errors, DialogWatch& dialogs);
