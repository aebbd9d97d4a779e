// Measuring the memory left for a result: the cgroup's limits up to the
// root and MemAvailable, less a share kept for the rest of the desktop.
#include "data/result/MemoryBudget.h"

#include <algorithm>
#include <fstream>
#include <sstream>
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

// The least limit and the least room left over the levels of the memory
// cgroups a process is in.
struct CgroupMeasure {
    std::optional<uint64_t> limit;
    std::optional<uint64_t> left;
};

std::optional<uint64_t> smaller(std::optional<uint64_t> a, std::optional<uint64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// Adds the cgroup at `folder`, when it has a limit.
void measureLevel(const std::string& folder, const char* limitFile, const char* usageFile,
                  CgroupMeasure& measure) {
    const auto limit = numberIn(folder + "/" + limitFile);
    // cgroup v1 reports "no limit" as a huge number near 2^63.
    if (!limit || *limit >= (uint64_t{1} << 60)) return;
    measure.limit = smaller(measure.limit, limit);
    const auto usage = numberIn(folder + "/" + usageFile);
    if (!usage) return;
    const uint64_t charged = *usage - std::min(*usage, reclaimable(folder));
    measure.left = smaller(measure.left, *limit > charged ? *limit - charged : 0);
}

// A mounted cgroup hierarchy: where it is mounted, and which of its folders
// the mount shows at that place (inside a container often the container's
// own group, not the hierarchy's root).
struct Mount {
    std::string point;
    std::string root;
};

// The mounts of cgroup v2 and of v1's memory controller, from
// /proc/self/mountinfo: "id parent dev root point options - type source
// super-options".
void findMounts(std::optional<Mount>& v2, std::optional<Mount>& v1Memory) {
    std::ifstream file("/proc/self/mountinfo");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field;
        fields >> id >> parent >> device >> root >> point >> options;
        while (fields >> field && field != "-") {
        }
        std::string type, source, superOptions;
        fields >> type >> source >> superOptions;
        if (type == "cgroup2" && !v2) {
            v2 = Mount{point, root};
        } else if (type == "cgroup" && !v1Memory) {
            std::istringstream list(superOptions);
            for (std::string option; std::getline(list, option, ',');) {
                if (option == "memory") v1Memory = Mount{point, root};
            }
        }
    }
}

// Every level of the process's memory cgroups, from its own folder up to the
// root of what the mount shows.
CgroupMeasure cgroupMeasure() {
    std::optional<Mount> v2, v1Memory;
    findMounts(v2, v1Memory);
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    CgroupMeasure measure;
    while (std::getline(self, line)) {
        // "hierarchy-ID:controllers:path"; v2's line is "0::path".
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const Mount* mount = nullptr;
        const char* limitFile = nullptr;
        const char* usageFile = nullptr;
        bool memory = false;
        std::istringstream list(controllers);
        for (std::string controller; std::getline(list, controller, ',');)
            memory = memory || controller == "memory";
        if (controllers.empty() && v2) {
            mount = &*v2;
            limitFile = "memory.max";
            usageFile = "memory.current";
        } else if (memory && v1Memory) {
            mount = &*v1Memory;
            limitFile = "memory.limit_in_bytes";
            usageFile = "memory.usage_in_bytes";
        } else {
            continue;
        }
        // The path is the hierarchy's; the mount shows it from its root on.
        const std::string& root = mount->root == "/" ? std::string() : mount->root;
        if (!root.empty() && path.rfind(root, 0) != 0) continue;
        path = path.substr(root.size());
        while (true) {
            measureLevel(mount->point + path, limitFile, usageFile, measure);
            if (path.empty() || path == "/") break;
            path = path.substr(0, path.rfind('/'));
        }
    }
    return measure;
}

}  // namespace

MemoryBudget MemoryBudget::Fixed(uint64_t bytes) noexcept {
    MemoryBudget budget;
    budget.fixed_ = bytes;
    return budget;
}

std::optional<uint64_t> MemoryBudget::MachineAvailable() {
    return smaller(meminfo("MemAvailable"), cgroupMeasure().left);
}

std::optional<uint64_t> MemoryBudget::ProcessLimit() {
    return smaller(meminfo("MemTotal"), cgroupMeasure().limit);
}

uint64_t MemoryBudget::Reserve() {
    const std::optional<uint64_t> cgroup = cgroupMeasure().limit;
    const uint64_t total = meminfo("MemTotal").value_or(0);
    // A limit of the program's own leaves the rest of the desktop outside it.
    if (cgroup && *cgroup < total) return *cgroup / 10;
    return std::max(kMinimumReserve, total / 10);
}

uint64_t MemoryBudget::Allowed(uint64_t resultBytes) const {
    if (fixed_) return *fixed_;
    const auto available = MachineAvailable();
    // A machine that tells nothing gets no limit of the program's own.
    if (!available) return UINT64_MAX;
    // What is available counts the result's bytes as taken already.
    const uint64_t reserve = Reserve();
    const uint64_t room = *available > reserve ? *available - reserve : 0;
    return room > UINT64_MAX - resultBytes ? UINT64_MAX : resultBytes + room;
}

uint64_t MemoryBudget::Left(uint64_t resultBytes) const {
    const uint64_t allowed = Allowed(resultBytes);
    return allowed > resultBytes ? allowed - resultBytes : 0;
}
