// PostgresRequestsAhead: the requests a connection has sent ahead of being
// asked for their results, and the results taken in meanwhile.
//
// A statement reading a cursor asks for its next batches (FETCHes inside
// the open transaction) while it takes the one before, several on their way
// at once, for one statement at a time, their owner: another statement
// sends none until the owner has taken or dropped all of its own. Results
// come oldest first, to the owner alone. Any other exchange on the link
// first collects what is still on its way (Collect), and the results wait
// here for their owner. A snapshot's ROLLBACK may go ahead as well, whose
// answer nobody wants: the next exchange reads and drops it. A lost
// connection takes with it whatever was on its way.
//
// The link is given to each call; null for a connection closed while idle,
// which has nothing on its way. Every wait on it is bounded by the timeout
// given, as the link says.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "PostgresLink.h"

class PostgresStatement;

class PostgresRequestsAhead {
public:
    // Whether some statement's results are here or on their way.
    bool Owned() const noexcept { return owner_ != nullptr; }
    // Whether `owner` may send its own: no other statement's are untaken.
    bool OpenTo(const PostgresStatement* owner) const noexcept {
        return owner_ == nullptr || owner_ == owner;
    }
    // Whether requests are still on their way, inside the open transaction.
    bool OnTheirWay() const noexcept { return sent_ > 0; }
    // Whether a snapshot's ROLLBACK is on its way, which leaves no
    // transaction once it arrives.
    bool EndSent() const noexcept { return endSent_; }

    // Sends `text` for `owner` and returns, unless another statement's
    // results are still untaken; gives whether it went.
    bool Send(PostgresLink& link, int timeoutSeconds, const PostgresStatement* owner,
              const std::string& text, std::string_view statement);
    // Requests that go behind an exchange of the connection's own: they
    // are `owner`'s from before the exchange (Claim, where OpenTo said so),
    // counted as on their way once the link has sent them (Sent), and given
    // up again where the exchange failed and nothing of the owner's is left
    // (Unclaim).
    void Claim(const PostgresStatement* owner) noexcept { owner_ = owner; }
    void Sent(int count) noexcept { sent_ += count; }
    void Unclaim() noexcept;
    // The oldest of `owner`'s results, failed or not; null where `owner`
    // has none here or on their way. A lost connection raises.
    PostgresResult Take(PostgresLink* link, int timeoutSeconds, const PostgresStatement* owner,
                        std::string_view statement);
    // Takes and drops all of `owner`'s; nothing where they are another's.
    void Drop(PostgresLink* link, int timeoutSeconds, const PostgresStatement* owner) noexcept;
    // Takes every result still on its way into this side, for its owner;
    // a lost connection raises.
    void Collect(PostgresLink* link, int timeoutSeconds);

    // Sends a snapshot's ROLLBACK ahead, whose answer the next exchange
    // reads and drops, in the round trip of its own requests. A lost
    // connection raises, and nothing is on its way.
    void SendEnd(PostgresLink& link, int timeoutSeconds);
    // Where a snapshot's end is on its way, has `link`'s next exchange read
    // and drop its answer; gives whether one was.
    bool DropEndInNextExchange(PostgresLink& link) noexcept;
    // The link was closed, and what was on its way with it.
    void Closed() noexcept { endSent_ = false; }

private:
    // The owner of the FETCHes sent ahead, how many of their results are
    // still on their way, and those taken already, oldest first.
    const PostgresStatement* owner_ = nullptr;
    int sent_ = 0;
    std::deque<PostgresResult> results_;
    // A snapshot's ROLLBACK sent ahead.
    bool endSent_ = false;
};
