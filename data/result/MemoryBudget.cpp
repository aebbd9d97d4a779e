// Measuring the memory left for a result: the cgroup's limits up to the
// root and MemAvailable, less a share kept for the rest of the desktop.
#include "data/result/MemoryBudget.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace {

constexpr uint64_t kMinimumReserve = uint64_t{256} << 20;

// A number read from the start of a file; nullopt when there is none, and
// for the "max" of a cgroup without a limit.
std::optional<uint64_t> numberIn(const std::string& path) {
    std::ifstream file(path);
    uint64_t value = 0;
    if (!(file >> value)) return std::nullopt;
    return value;
}

// The value of `key` (in kB, as /proc/meminfo gives it) in bytes.
std::optional<uint64_t> meminfo(const std::string& key) {
    std::ifstream file("/proc/meminfo");
    std::string name;
    uint64_t kilobytes = 0;
    std::string unit;
    while (file >> name >> kilobytes) {
        std::getline(file, unit);
        if (name == key + ":") return kilobytes * 1024;
    }
    return std::nullopt;
}

// The file cache a cgroup could give back at once: "inactive_file" of its
// memory.stat (cgroup v2 and v1 name it alike; v1 also as total_...).
uint64_t reclaimable(const std::string& folder) {
    std::ifstream file(folder + "/memory.stat");
    std::string name;
    uint64_t value = 0;
    uint64_t found = 0;
    while (file >> name >> value) {
        if (name == "inactive_file" || name == "total_inactive_file")
            found = std::max(found, value);
    }
    return found;
}

// What the memory cgroup at `folder` still allows, when it has a limit.
std::optional<uint64_t> cgroupLeft(const std::string& folder, const char* limitFile,
                                   const char* usageFile) {
    const auto limit = numberIn(folder + "/" + limitFile);
    const auto usage = numberIn(folder + "/" + usageFile);
    // cgroup v1 reports "no limit" as a huge number near 2^63.
    if (!limit || !usage || *limit >= (uint64_t{1} << 60)) return std::nullopt;
    const uint64_t charged = *usage - std::min(*usage, reclaimable(folder));
    return *limit > charged ? *limit - charged : 0;
}

std::optional<uint64_t> smaller(std::optional<uint64_t> a, std::optional<uint64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The least any level of the process's memory cgroup allows, walking from
// its own folder up to the root of the hierarchy as this process sees it
// (inside a container the root may be the process's own group).
std::optional<uint64_t> cgroupAvailable() {
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    std::optional<uint64_t> least;
    while (std::getline(self, line)) {
        // "hierarchy-ID:controllers:path"; v2's line is "0::path".
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        std::string mount;
        const char* limitFile = nullptr;
        const char* usageFile = nullptr;
        if (controllers.empty()) {
            mount = "/sys/fs/cgroup";
            limitFile = "memory.max";
            usageFile = "memory.current";
        } else if (controllers == "memory" || controllers.find("memory,") == 0 ||
                   controllers.find(",memory") != std::string::npos) {
            mount = "/sys/fs/cgroup/memory";
            limitFile = "memory.limit_in_bytes";
            usageFile = "memory.usage_in_bytes";
        } else {
            continue;
        }
        while (true) {
            least = smaller(least, cgroupLeft(mount + path, limitFile, usageFile));
            if (path.empty() || path == "/") break;
            path = path.substr(0, path.rfind('/'));
        }
    }
    return least;
}

}  // namespace

std::optional<uint64_t> MemoryBudget::Limit;

std::optional<uint64_t> MemoryBudget::MachineAvailable() {
    return smaller(meminfo("MemAvailable"), cgroupAvailable());
}

uint64_t MemoryBudget::Reserve() {
    return std::max(kMinimumReserve, meminfo("MemTotal").value_or(0) / 10);
}

uint64_t MemoryBudget::Left(uint64_t resultBytes) {
    if (Limit) return *Limit > resultBytes ? *Limit - resultBytes : 0;
    const auto available = MachineAvailable();
    // A machine that tells nothing gets no limit of the program's own.
    if (!available) return UINT64_MAX;
    const uint64_t reserve = Reserve();
    return *available > reserve ? *available - reserve : 0;
}
