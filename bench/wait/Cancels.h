// The Cancels: the long sum of covert and the exact count, each cancelled on
// its wait's dialog as soon as the dialog shows and once left to run to its
// end, on a window whose query names a long table; and the run of that on
// SQLite, over a table of sixty million rows kept in the benchmarks' cache
// folder.
#pragma once

#include <string>

#include "CancelFigures.h"
#include "DialogWatch.h"
#include "NotedErrors.h"

class TForm1;

// On the window whose query names the long table: the sum and the exact
// count, each cancelled and, for comparison, once left to run to its end.
CancelFigures CancelOnWindow(const std::string& provider, TForm1& form, NotedErrors& errors,
                             DialogWatch& dialogs);

// The Cancels on SQLite: the window started on a file of its own, its query
// then pointed at the long table (built on the first run).
CancelFigures MeasureSqliteCancels(NotedErrors& errors, DialogWatch& dialogs);
