// Results under a memory limit of the test's own: a child process moved into
// a fresh memory cgroup of 200 MiB (cgroup v2's memory.max, or v1's
// memory.limit_in_bytes), the limit set on the child's own group or on the
// group above it. The budget takes its reserve from that limit, so a
// 1,000,000-row result reads whole; a 10,000,000-row one reads whole too,
// most of it on its temporary file, and when it is to stay in memory it is
// refused with the error that says what it needed and what it was allowed,
// after which the query works on. Where the machine lets no test make a group (not root,
// no writable cgroup file system, no memory controller) the tests are
// skipped with the reason.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "TempDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EDatabaseError.h"
#include "data/result/MemoryBudget.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kLimit = uint64_t{200} << 20;

bool writeFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

// The process's own memory cgroup folder and the name of its limit file.
struct OwnGroup {
    fs::path folder;
    std::string limitFile;
};

std::optional<OwnGroup> ownGroup(std::string& why) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    std::optional<fs::path> v2, v1;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field, type, source, super;
        fields >> id >> parent >> device >> root >> point >> options;
        while (fields >> field && field != "-") {
        }
        fields >> type >> source >> super;
        // A mount that shows only a part of the hierarchy cannot be walked
        // from the paths of /proc/self/cgroup here.
        if (root != "/") continue;
        if (type == "cgroup2") v2 = point;
        if (type == "cgroup" && ("," + super + ",").find(",memory,") != std::string::npos)
            v1 = point;
    }
    std::ifstream self("/proc/self/cgroup");
    while (std::getline(self, line)) {
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (v1 && ("," + controllers + ",").find(",memory,") != std::string::npos)
            return OwnGroup{*v1 / path.substr(1), "memory.limit_in_bytes"};
        if (v2 && controllers.empty() && fs::exists(*v2 / path.substr(1) / "memory.max"))
            return OwnGroup{*v2 / path.substr(1), "memory.max"};
    }
    why = "no memory cgroup of this process to make a group below";
    return std::nullopt;
}

// A memory cgroup below the process's own, removed with the object; the
// limit goes on the inner group or on its outer one.
class MemoryCgroup {
public:
    MemoryCgroup(bool limitOnOuter, std::string& why) {
        if (geteuid() != 0) {
            why = "making a cgroup needs root";
            return;
        }
        const auto own = ownGroup(why);
        if (!own) return;
        outer_ = own->folder / ("rowdesk-test-" + std::to_string(getpid()));
        std::error_code error;
        if (!fs::create_directory(outer_, error)) {
            why = "cannot make " + outer_.string() + ": " + error.message();
            outer_.clear();
            return;
        }
        const bool v2 = own->limitFile == "memory.max";
        // In cgroup v2 the outer group hands the memory controller on.
        if (v2 && !writeFile(outer_ / "cgroup.subtree_control", "+memory")) {
            why = "the memory controller cannot be given to " + outer_.string();
            return;
        }
        inner_ = outer_ / "inner";
        if (!fs::create_directory(inner_, error)) {
            why = "cannot make " + inner_.string() + ": " + error.message();
            inner_.clear();
            return;
        }
        const fs::path limited = limitOnOuter ? outer_ : inner_;
        if (!writeFile(limited / own->limitFile, std::to_string(kLimit))) {
            why = "cannot set " + (limited / own->limitFile).string();
            return;
        }
        ready_ = true;
    }
    ~MemoryCgroup() {
        // The child has ended, so both groups are empty.
        if (!inner_.empty()) rmdir(inner_.c_str());
        if (!outer_.empty()) rmdir(outer_.c_str());
    }
    MemoryCgroup(const MemoryCgroup&) = delete;
    MemoryCgroup& operator=(const MemoryCgroup&) = delete;

    bool Ready() const { return ready_; }

    // Runs `body` in a child process moved into the inner group; gives what
    // it reported, or why it gave nothing.
    std::string RunInside(const std::function<std::string()>& body) {
        int report[2];
        if (pipe(report) != 0) return "no pipe";
        const pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            std::string text;
            if (!writeFile(inner_ / "cgroup.procs", std::to_string(getpid()))) {
                text = "cannot move into the group";
            } else {
                try {
                    text = body();
                } catch (const std::exception& error) {
                    text = std::string("unexpected error: ") + error.what();
                }
            }
            const ssize_t written = write(report[1], text.data(), text.size());
            _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
        }
        close(report[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            text.append(buffer, static_cast<size_t>(got));
        }
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status))
            return text + "[killed by signal " + std::to_string(WTERMSIG(status)) + "]";
        return text;
    }

private:
    fs::path outer_;
    fs::path inner_;
    bool ready_ = false;
};

std::string rowsOf(int rows) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(rows) +
           ") SELECT i AS code, 'row ' || i AS name, i + 0.5 AS covert FROM n";
}

// The limit and reserve the child measures, a line each.
std::string measured() {
    std::ostringstream out;
    out << "limit " << (MemoryBudget::ProcessLimit().value_or(0) >> 20) << " MiB\n";
    out << "reserve " << (MemoryBudget::Reserve() >> 20) << " MiB\n";
    return out.str();
}

// What the child finds, one line each: the limit and reserve, the rows of a
// million-row result and of a ten-million-row one, the error of the latter
// kept in memory, and the count of the table after it.
std::string resultsUnderTheLimit() {
    std::ostringstream out;
    out << measured();
    TempDatabase db;
    db.Fill(3);
    TADOQuery query;
    query.SetConnectionString(db.ConnectionString());
    query.SQL().Add(rowsOf(1'000'000));
    query.Open();
    out << "rows " << query.RecordCount() << "\n";
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(rowsOf(10'000'000));
    query.Open();
    out << "rows " << query.RecordCount() << "\n";
    query.Close();
    query.ResultBudget = MemoryBudget().KeepingInMemory(UINT64_MAX);
    try {
        query.Open();
        out << "rows " << query.RecordCount() << "\n";
    } catch (const EDatabaseError& error) {
        out << "error " << error.Message() << "\n";
    }
    query.SQL().Clear();
    query.SQL().Add("select count(*) from new");
    query.Open();
    out << "after " << query.Fields(0).AsString() << "\n";
    return out.str();
}

class MemoryCgroupTest : public testing::Test {
protected:
    // Skips the test with the reason where no group can be made.
    void make(bool limitOnOuter) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's shadow memory and quarantine count against the
        // group's limit too, so the sizes the limit is meant for no longer fit.
        GTEST_SKIP() << "AddressSanitizer's own memory counts against the group's limit";
#endif
        std::string why;
        group_ = std::make_unique<MemoryCgroup>(limitOnOuter, why);
        if (!group_->Ready()) GTEST_SKIP() << why;
    }

    std::unique_ptr<MemoryCgroup> group_;
};

TEST_F(MemoryCgroupTest, TheReserveFollowsTheLimitSoThatTenMillionRowsFitOnlyWithTheirFile) {
    make(false);
    if (IsSkipped()) return;
    const std::string report = group_->RunInside(resultsUnderTheLimit);
    EXPECT_NE(report.find("limit 200 MiB\nreserve 20 MiB\nrows 1000000\nrows 10000000\n"),
              std::string::npos)
        << report;
    // Read whole at the open, the result has no count to tell its need by.
    const std::string refused =
        "error ADOQuery1: The result does not fit in the memory left (it needs more than the ";
    const size_t at = report.find(refused);
    ASSERT_NE(at, std::string::npos) << report;
    const int allowed = std::stoi(report.substr(at + refused.size()));
    EXPECT_GT(allowed, 60) << report;
    EXPECT_LT(allowed, 200) << report;
    EXPECT_NE(report.find(" MiB allowed); reading stopped after "), std::string::npos) << report;
    EXPECT_NE(report.find("after 3\n"), std::string::npos) << report;
}

TEST_F(MemoryCgroupTest, ALimitOnAGroupAboveTheProcesssOwnCountsAlike) {
    make(true);
    if (IsSkipped()) return;
    EXPECT_EQ(group_->RunInside(measured), "limit 200 MiB\nreserve 20 MiB\n");
}

}  // namespace
