// FileAccessReason: why this user may not use a database file, told in the
// user's terms with what to do about it, as far as the file system shows it.
//
// The program reads and writes the file, and writes in its folder, where
// SQLite keeps the journal beside it; every folder on the way must let it
// through. Where one of these is refused, the reason names what refuses it: a
// read-only file system; a group the user is not in whose members the file or
// folder lets in (with the command that adds the user, which takes effect
// from the next login); or else the file or folder and who may change its
// permissions. Where the file system refuses nothing (or the file is simply
// missing), there is no reason: the line never claims a cause it does not
// know.
//
// Permissions are checked as the kernel checks them for this process
// (faccessat with AT_EACCESS: its file-system user and groups, ACLs
// included), and the user and owner are named as the system's user database
// names them.
#pragma once

#include <string>

class FileAccessReason {
public:
    // One line without a closing period, or empty where the file system
    // refuses nothing that the program needs of `path`.
    static std::string Of(const std::string& path);
};
