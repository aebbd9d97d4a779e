// SqliteCountWait: what a long count tells whoever waits for it, and the
// error its Cancel ends with.
#include "SqliteCountWait.h"

#include "data/provider/EWaitCancelled.h"
#include "data/provider/WaitControl.h"

SqliteCountWait::SqliteCountWait(WaitControl* control, std::string what)
    : control_(control), what_(std::move(what)) {
    // A count has no deadline: it ends when done or cancelled.
    if (control_ != nullptr) control_->Awaiting(what_, Clock::time_point::max());
}

bool SqliteCountWait::Cancelled() const noexcept {
    return control_ != nullptr && control_->Cancelled();
}

void SqliteCountWait::RaiseCancelled(std::string statement) const {
    throw EWaitCancelled(what_, Clock::now() - control_->Started(), std::move(statement));
}
