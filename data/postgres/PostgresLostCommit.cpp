// Asking whichever server answers about a transaction whose COMMIT's answer
// was lost, again and again within the deadline; every attempt a connection
// of its own, one statement outside any transaction.
#include "PostgresLostCommit.h"

#include <libpq-fe.h>

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "PostgresParameters.h"
#include "data/provider/EOleException.h"
#include "data/provider/EWaitCancelled.h"

namespace {

// How often a server is asked again, while none answers or it has not seen
// the end of the transaction yet.
constexpr std::chrono::milliseconds kRetry{100};
// The SQLSTATE with which pg_xact_status refuses an id that lies ahead of
// the server's next one (invalid_parameter_value).
constexpr std::string_view kIdAhead = "22023";

}  // namespace

PostgresLostCommit::Answer PostgresLostCommit::Ask(const PostgresSettings& settings,
                                                   WaitControl* control, const Written& written,
                                                   PostgresLink::Clock::time_point deadline) {
    // The timeline and the server's start first, in the same round trip:
    // the id means this transaction only on its own history. Asked with the
    // id's own text: on another history the id may lie ahead of the server's.
    const std::string timeline = std::string("SELECT ") + Timeline + ", " + Started;
    const std::string ask = "SELECT pg_xact_status($1::xid8)";
    // Whether the server's last checkpoint lies before its start, in an
    // earlier second: it shut down cleanly then, and its shutdown checkpoint
    // kept the next id, so that it hands out no id again. Crash recovery
    // ends with a checkpoint once started. A server that refuses the
    // question is taken as not known to have been shut down cleanly.
    const std::string clean =
        "SELECT (SELECT checkpoint_time FROM pg_control_checkpoint())"
        " < date_trunc('second', pg_postmaster_start_time())";
    PostgresParameters id(std::vector<Value>{Value::Text(written.xid)});
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::seconds>(deadline - PostgresLink::Clock::now());
        if (left.count() <= 0) return {};
        try {
            auto link =
                std::make_unique<PostgresLink>(settings, static_cast<int>(left.count()), control);
            // Statements on their own, outside any transaction: they set
            // nothing, and a pooler may take them on any server connection.
            std::vector<PostgresResult> answers = link->ExchangeAll(
                {PostgresLink::Query(timeline, nullptr), PostgresLink::Query(ask, &id),
                 PostgresLink::Query(clean, nullptr)},
                static_cast<int>(left.count()), ask, PostgresLink::Change::None);
            const pg_result* history = answers.front().get();
            if (!PostgresLink::Succeeded(history) || PQntuples(history) != 1 ||
                PQnfields(history) != 2 || PQgetvalue(history, 0, 0) != written.timeline) {
                // Another history, whose ids need not be this one's.
                return {Outcome::Unknown, std::move(link)};
            }
            const pg_result* answer = answers[1].get();
            if (!PostgresLink::Succeeded(answer)) {
                // An id beyond every one this history has handed out (the
                // server refuses it as lying in the future) is of a
                // transaction that no restart kept: its commit never reached
                // the disk, where recovery would have found the id.
                const char* state = PQresultErrorField(answer, PG_DIAG_SQLSTATE);
                const bool ahead = state != nullptr && std::string_view(state) == kIdAhead;
                return {ahead ? Outcome::NotApplied : Outcome::Unknown, std::move(link)};
            }
            const std::string_view xact = PQntuples(answer) == 1 ? PQgetvalue(answer, 0, 0) : "";
            if (xact == "committed") {
                // Started again after a crash since, the server may have
                // given the id to another transaction.
                const pg_result* shutDown = answers[2].get();
                const bool cleanly = PostgresLink::Succeeded(shutDown) &&
                                     PQntuples(shutDown) == 1 &&
                                     std::string_view(PQgetvalue(shutDown, 0, 0)) == "t";
                const bool restarted = PQgetvalue(history, 0, 1) != written.started;
                return {restarted && !cleanly ? Outcome::Unknown : Outcome::Applied,
                        std::move(link)};
            }
            // In progress: the server has not seen the end of the
            // transaction yet (a link that went dead while its server goes
            // on), and is asked again.
            if (xact != "in progress") return {Outcome::NotApplied, std::move(link)};
        } catch (const EOleException&) {
            // No server answered this time; the next attempt may find one.
        } catch (const EWaitCancelled&) {
            // The user's Cancel ends the asking; the outcome stays unknown.
            return {};
        }
        std::this_thread::sleep_for(kRetry);
    }
}
