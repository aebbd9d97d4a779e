// EConnectionLost: the connection to the server is gone (the server or the
// network ended it, or it was closed after a wait that ran out), and its
// owner connects anew for the next command. The message names the server
// and the reason, the server's own where it gave one. A change under way
// was not applied, and the message says so after the reason, unless the
// error is the EOutcomeUnknown beneath it.
#pragma once

#include "data/provider/EOleException.h"

class EConnectionLost : public EOleException {
public:
    using EOleException::EOleException;

    const char* ClassName() const noexcept override { return "EConnectionLost"; }
};
