// MeasurePostgres: the waits on a PostgreSQL server of the benchmark's own,
// through the window: the table locked by another session, the Cancels over
// a long table, a full pool of a pgbouncer, a mute link and last the server
// stopped under the window. The server goes at the end, the window's file is
// removed.
#pragma once

#include "DialogWatch.h"
#include "NotedErrors.h"
#include "PostgresFigures.h"

// A server of its own (no parallel workers, so that a scan takes one
// backend's time as on a busy server), the window's query pointed at it: the
// insert while another session holds the table in EXCLUSIVE mode for
// kHoldMs, the insert through a full pool and over a mute link, the Cancels
// over kLongPostgresRows rows, and last the insert once the server stopped.
PostgresFigures MeasurePostgres(NotedErrors& errors, DialogWatch& dialogs);
