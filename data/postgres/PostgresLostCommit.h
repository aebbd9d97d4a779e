// PostgresLostCommit: what became of a write transaction whose COMMIT's
// answer was lost.
//
// A write transaction learns with its first exchange its id, the timeline
// of the server it runs on and when that server started (Written). When the
// answer to its COMMIT is lost, Ask() connects anew with the same settings
// (any host of the list, or the pooler) and asks pg_xact_status about the id
// until a server says more than "in progress" or the deadline passes:
// committed is applied, anything else not applied, an id that the server
// refuses as lying ahead of its next one too. A server started again after a
// crash hands out anew the ids whose transactions left nothing on its disk,
// commit records included, so that once it has restarted, unless it was shut
// down cleanly (its last checkpoint lies before its start), "committed" may
// be another transaction's, and the outcome is unknown; "aborted" and an id
// ahead still mean that this one left nothing. A server on another
// timeline, whose ids need not be this one's, leaves the outcome unknown, as
// do the deadline and the user's Cancel.
#pragma once

#include <memory>
#include <string>

#include "PostgresLink.h"

class PostgresSettings;
class WaitControl;

class PostgresLostCommit {
public:
    // The SQL of the timeline the server writes on now (the first eight
    // digits of the name of its WAL segment), and of when it started, as
    // seconds whose text no setting changes.
    static constexpr const char* Timeline = "substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8)";
    static constexpr const char* Started = "extract(epoch from pg_postmaster_start_time())::text";

    // What a write transaction's first exchange learned.
    struct Written {
        std::string xid;
        std::string timeline;
        std::string started;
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
