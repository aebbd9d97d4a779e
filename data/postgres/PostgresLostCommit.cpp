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

}  // namespace

PostgresLostCommit::Answer PostgresLostCommit::Ask(const PostgresSettings& settings,
                                                   WaitControl* control, const Written& written,
                                                   PostgresLink::Clock::time_point deadline) {
    // Asked with the id's own text: on another history the id may lie
    // ahead of the server's, which it refuses.
    const std::string ask = std::string("SELECT pg_xact_status($1::xid8), ") + Timeline;
    PostgresParameters id(std::vector<Value>{Value::Text(written.xid)});
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::seconds>(deadline - PostgresLink::Clock::now());
        if (left.count() <= 0) return {};
        try {
            auto link =
                std::make_unique<PostgresLink>(settings, static_cast<int>(left.count()), control);
            // One statement on its own, outside any transaction: it sets
            // nothing, and a pooler may take it on any server connection.
            std::vector<PostgresResult> answers =
                link->ExchangeAll({PostgresLink::Query(ask, &id)}, static_cast<int>(left.count()),
                                  ask, PostgresLink::Change::None);
            const pg_result* answer = answers.front().get();
            if (!PostgresLink::Succeeded(answer) || PQntuples(answer) != 1 ||
                PQgetvalue(answer, 0, 1) != written.timeline) {
                // Another history, whose ids need not be this one's.
                return {Outcome::Unknown, std::move(link)};
            }
            const std::string_view xact = PQgetvalue(answer, 0, 0);
            if (xact == "committed") return {Outcome::Applied, std::move(link)};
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
