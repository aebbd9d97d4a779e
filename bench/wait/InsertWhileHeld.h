// ClickInsertWhileHeld: the insert command clicked while something holds up
// its write (another process's lock, a full pool, a mute link, a stopped
// server), with the window probed throughout; one line of detail printed
// after the figure's name.
#pragma once

#include <functional>
#include <string>

#include "DialogWatch.h"
#include "LockFigures.h"
#include "NotedErrors.h"
#include "Release.h"

class TForm1;

// The insert button clicked for a row named `name` while another holds the
// table; `released` waits (within a deadline) for the other to have let go
// and seen the row.
LockFigures ClickInsertWhileHeld(const char* figure, TForm1& form, const std::string& name,
                                 const std::function<Release()>& released, NotedErrors& errors,
                                 DialogWatch& dialogs);
