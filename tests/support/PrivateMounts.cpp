// Mount namespaces of the test's own, so that a read-only or full file
// system it mounts is seen by nothing else and goes with the process.
#include "PrivateMounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

// What kept the namespace from being entered; function-local so that a
// static initialiser may call Enter() before this file's globals exist.
std::string& why() {
    static std::string text;
    return text;
}

std::string failure(const std::string& step) {
    return step + ": " + std::strerror(errno);
}

bool writeFile(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

bool enter() {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            why() = failure("unshare(CLONE_NEWNS)");
            return false;
        }
    } else {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why() = failure("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
            return false;
        }
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            why() = "cannot map the user into its own user namespace";
            return false;
        }
    }
    // Mounts made here must not travel back to the namespace we came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why() = failure("making / private");
        return false;
    }
    return true;
}

void check(int result, const std::string& step) {
    if (result != 0) throw std::runtime_error(failure(step));
}

}  // namespace

bool PrivateMounts::Enter() {
    static const bool entered = enter();
    return entered;
}

const std::string& PrivateMounts::Why() {
    Enter();
    return why();
}

void PrivateMounts::MountTmpfs(const std::filesystem::path& folder, size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    check(mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()),
          "mounting a tmpfs at " + folder.string());
}

void PrivateMounts::MountReadOnly(const std::filesystem::path& folder) {
    check(mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr),
          "binding " + folder.string());
    check(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
          "making " + folder.string() + " read-only");
}

void PrivateMounts::Unmount(const std::filesystem::path& folder) {
    check(umount2(folder.c_str(), MNT_DETACH), "unmounting " + folder.string());
}
