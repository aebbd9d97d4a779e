// Why the file system keeps this user from a database file: the first thing
// refused of what the program needs, and the words for it.
#include "FileAccessReason.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Something the program needs that the file system refuses.
struct Refusal {
    fs::path what;
    bool folder;
    int modes;  // access(2)'s R_OK, W_OK and X_OK that are refused
    int error;  // EACCES, EPERM or EROFS
};

// The error of an access as the kernel checks it for this process; 0 when
// it is granted.
int refused(const fs::path& path, int mode) {
    return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

bool tellsWhy(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// The first refusal among what the program needs of the file: every folder on
// the way searched, the file read and written, its folder written (SQLite
// makes its journal there). A file that is missing, or any other error on the
// way, ends the search with no refusal: it tells nothing about permissions.
std::optional<Refusal> firstRefusal(const fs::path& file) {
    const fs::path folder = file.parent_path();
    fs::path reached;
    for (const fs::path& part : folder) {
        reached /= part;
        const int error = refused(reached, X_OK);
        if (error == 0) continue;
        if (!tellsWhy(error)) return std::nullopt;
        return Refusal{reached, true, X_OK, error};
    }
    const int error = refused(file, R_OK | W_OK);
    if (error != 0) {
        if (!tellsWhy(error)) return std::nullopt;
        int modes = 0;
        if (refused(file, R_OK) != 0) modes |= R_OK;
        if (refused(file, W_OK) != 0) modes |= W_OK;
        return Refusal{file, false, modes != 0 ? modes : R_OK | W_OK, error};
    }
    const int folderError = refused(folder, W_OK | X_OK);
    if (folderError == 0 || !tellsWhy(folderError)) return std::nullopt;
    return Refusal{folder, true, W_OK, folderError};
}

// The identity the kernel checks files against. setfsuid and setfsgid given
// an id that is no one's change nothing and answer the current one.
uid_t fileSystemUser() {
    return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
}

bool inGroup(gid_t group) {
    if (group == static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1)))) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int listed = getgroups(count, groups.data());
    if (listed <= 0) return false;
    groups.resize(static_cast<size_t>(listed));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

constexpr size_t entryBuffer = 16384;

// The login name of a user; empty where the user database has none.
std::string userName(uid_t user) {
    std::vector<char> buffer(entryBuffer);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->pw_name;
}

std::string groupName(gid_t group) {
    std::vector<char> buffer(entryBuffer);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->gr_name;
}

// What the group's permission bits of `mode` grant, in access(2)'s terms
// (R_OK, W_OK and X_OK are the bits of one class: 4, 2, 1).
int groupGrants(mode_t mode) {
    return static_cast<int>((mode & S_IRWXG) >> 3);
}

std::string whatIsRefused(const Refusal& refusal) {
    if (refusal.folder && refusal.modes == X_OK) {
        return "You may not open the folder " + refusal.what.string() + " that holds it";
    }
    if (refusal.folder) {
        return "You may not write in its folder " + refusal.what.string() +
               ", where the database keeps its journal";
    }
    switch (refusal.modes) {
        case R_OK:
            return "You may not read this file";
        case W_OK:
            return "You may not write this file";
        default:
            return "You may not read or write this file";
    }
}

}  // namespace

std::string FileAccessReason::Of(const std::string& path) {
    std::error_code failed;
    const fs::path file = fs::absolute(path, failed);
    if (failed) return {};
    const std::optional<Refusal> refusal = firstRefusal(file);
    if (!refusal) return {};
    if (refusal->error == EROFS) {
        return "It lies on a read-only file system, where nothing can be written: an "
               "administrator can mount it for writing";
    }
    struct stat status {};
    if (stat(refusal->what.c_str(), &status) != 0) return {};
    const uid_t user = fileSystemUser();
    // The owner's own bits apply to the owner, the group's to its members.
    if (status.st_uid != user && (groupGrants(status.st_mode) & refusal->modes) == refusal->modes &&
        !inGroup(status.st_gid)) {
        const std::string group = groupName(status.st_gid), name = userName(user);
        if (!group.empty() && !name.empty()) {
            return "Only members of the group " + group +
                   " may use this database, and you are not one in this session: an "
                   "administrator adds you with \"adduser " +
                   name + " " + group + "\", which takes effect from your next login";
        }
    }
    if (status.st_uid == user) {
        return whatIsRefused(*refusal) + ": it is yours, and you may change its permissions";
    }
    const std::string owner = userName(status.st_uid);
    return whatIsRefused(*refusal) + ": " +
           (owner.empty() ? std::string("its owner") : "its owner, " + owner + ",") +
           " or an administrator can give you the permission";
}
