// LetGo: the other side of a PostgreSQL wait, on a thread of its own: it
// lets go of what it holds after kHoldMs and watches for the window's row.
// The thread is joined when the object goes, at most kAnswerMs after it
// let go.
#pragma once

#include <string>
#include <thread>

#include "PostgresSession.h"
#include "Release.h"

// The holder's COMMIT after kHoldMs, on a thread of its own, then the
// watcher's reads every millisecond until the row named `name` is there
// (within kAnswerMs): when the one let go and the other saw the row.
class LetGo {
public:
    LetGo(PostgresSession& holder, PostgresSession& watcher, std::string name);
    ~LetGo();
    LetGo(const LetGo&) = delete;
    LetGo& operator=(const LetGo&) = delete;

    // Once the thread is over: its times, with a line for `figure` when it failed.
    Release Joined(const char* figure);

private:
    Release release_;
    std::string failure_;
    std::thread thread_;  // last: it starts once the rest is made
};
