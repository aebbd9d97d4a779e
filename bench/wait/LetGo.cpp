// The holder's COMMIT and the watcher's polling of the table, timed on the
// benchmark's clock; what fails on the thread is kept and said once joined.
#include "LetGo.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "MonotonicClock.h"
#include "WaitSettings.h"

LetGo::LetGo(PostgresSession& holder, PostgresSession& watcher, std::string name)
    : thread_([this, &holder, &watcher, name = std::move(name)] {
          try {
              std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs));
              holder.Exec("COMMIT");
              release_.releasedNs = NowNs();
              while (NowNs() - release_.releasedNs < kAnswerMs * 1'000'000LL) {
                  if (watcher.Exec("select count(*) from new where name = '" + name + "'") != "0") {
                      release_.storedNs = NowNs();
                      break;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          } catch (const std::exception& error) {
              failure_ = error.what();
          }
      }) {}

LetGo::~LetGo() {
    if (thread_.joinable()) thread_.join();
}

Release LetGo::Joined(const char* figure) {
    if (thread_.joinable()) thread_.join();
    if (!failure_.empty()) std::printf("%s: %s\n", figure, failure_.c_str());
    return release_;
}
