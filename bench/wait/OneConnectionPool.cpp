// The pooler started and stopped by its script, in a folder named after this
// process; a pooler that does not stop is said, since a destructor cannot
// fail the run.
#include "OneConnectionPool.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/PrivatePostgresServer.h"

#ifndef ROWDESK_BOUNCER_SCRIPT
#error "ROWDESK_BOUNCER_SCRIPT must name scripts/pgbouncer-server"
#endif

OneConnectionPool::OneConnectionPool(const std::string& server)
    : folder_("/tmp/rowdesk-bench-pgb-" + std::to_string(getpid())) {
    PrivatePostgresServer::Shell(std::string(ROWDESK_BOUNCER_SCRIPT) + " start " + folder_ + " " +
                                 server + " transaction default_pool_size=1");
}

OneConnectionPool::~OneConnectionPool() {
    const std::string line = std::string(ROWDESK_BOUNCER_SCRIPT) + " stop " + folder_;
    if (std::system(line.c_str()) != 0)
        std::printf("the pgbouncer in %s did not stop\n", folder_.c_str());
}
