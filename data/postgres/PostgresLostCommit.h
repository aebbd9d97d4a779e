// PostgresLostCommit: what became of a write transaction whose COMMIT's
// answer was lost.
//
// A write transaction learns with its first exchange its id and the
// timeline of the server it runs on (Written). When the answer to its COMMIT
// is lost, Ask() connects anew with the same settings (any host of the list,
// or the pooler) and asks pg_xact_status about the id until a server says
// more than "in progress" or the deadline passes: committed is applied,
// anything else not applied. A server on another timeline, whose ids need
// not be this one's, leaves the outcome unknown, as do the deadline and the
// user's Cancel.
#pragma once

#include <memory>
#include <string>

#include "PostgresLink.h"

class PostgresSettings;
class WaitControl;

class PostgresLostCommit {
public:
    // The SQL of the timeline the server writes on now: the first eight
    // digits of the name of its WAL segment.
    static constexpr const char* Timeline = "substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8)";

    // What a write transaction's first exchange learned.
    struct Written {
        std::string xid;
        std::string timeline;
    };
    enum class Outcome { Applied, NotApplied, Unknown };
    struct Answer {
        Outcome outcome = Outcome::Unknown;
        // The connection of the server that answered, where one did.
        std::unique_ptr<PostgresLink> link;
    };

    static Answer Ask(const PostgresSettings& settings, WaitControl* control,
                      const Written& written, PostgresLink::Clock::time_point deadline);
};
