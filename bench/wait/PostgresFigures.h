// PostgresFigures: what the run on the PostgreSQL server measured: the table
// locked by another session, the Cancels, and the waits a shared server
// brings (its pooler full, a mute link, the server stopped).
#pragma once

#include "CancelFigures.h"
#include "LockFigures.h"

struct FaultFigures {
    LockFigures fullPool;
    LockFigures muteLink;
    LockFigures stoppedServer;
};

struct PostgresFigures {
    LockFigures lock;
    CancelFigures cancels;
    FaultFigures faults;
};
