// The requests of a connection sent ahead: sent for one owner at a time,
// their results taken oldest first, collected before any other exchange,
// and forgotten with a lost connection.
#include "PostgresRequestsAhead.h"

#include "core/Exception.h"

bool PostgresRequestsAhead::Send(PostgresLink& link, int timeoutSeconds,
                                 const PostgresStatement* owner, const std::string& text,
                                 std::string_view statement) {
    if (!OpenTo(owner)) return false;
    link.SendAhead(PostgresLink::Query(text, nullptr), timeoutSeconds, statement);
    owner_ = owner;
    ++sent_;
    return true;
}

void PostgresRequestsAhead::Unclaim() noexcept {
    if (sent_ == 0 && results_.empty()) owner_ = nullptr;
}

void PostgresRequestsAhead::Collect(PostgresLink* link, int timeoutSeconds) {
    try {
        for (; sent_ > 0; --sent_) results_.push_back(link->TakeAhead(timeoutSeconds, "FETCH"));
    } catch (const Exception&) {
        // The connection is lost, and what was still on its way with it.
        sent_ = 0;
        endSent_ = false;
        throw;
    }
}

PostgresResult PostgresRequestsAhead::Take(PostgresLink* link, int timeoutSeconds,
                                           const PostgresStatement* owner,
                                           std::string_view statement) {
    if (owner != owner_ || (results_.empty() && sent_ == 0)) return nullptr;
    PostgresResult result;
    if (!results_.empty()) {
        result = std::move(results_.front());
        results_.pop_front();
    } else {
        --sent_;
        try {
            result = link->TakeAhead(timeoutSeconds, statement);
        } catch (const Exception&) {
            sent_ = 0;
            owner_ = nullptr;
            throw;
        }
    }
    if (sent_ == 0 && results_.empty()) owner_ = nullptr;
    return result;
}

void PostgresRequestsAhead::Drop(PostgresLink* link, int timeoutSeconds,
                                 const PostgresStatement* owner) noexcept {
    if (owner != owner_) return;
    owner_ = nullptr;
    try {
        Collect(link, timeoutSeconds);
    } catch (const Exception&) {
        // The connection is lost (a cancel closes it too), and the cursor
        // with it: nothing to drop.
    }
    results_.clear();
}

void PostgresRequestsAhead::SendEnd(PostgresLink& link, int timeoutSeconds) {
    const std::string rollback = "ROLLBACK";
    link.SendAhead(PostgresLink::Query(rollback, nullptr), timeoutSeconds, rollback);
    endSent_ = true;
}

bool PostgresRequestsAhead::DropEndInNextExchange(PostgresLink& link) noexcept {
    if (!endSent_) return false;
    endSent_ = false;
    link.DropAheadInNextExchange();
    return true;
}
