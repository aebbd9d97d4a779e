// PrivateMounts: file systems that a test mounts for itself alone, to meet a
// read-only or a full file system for real.
//
// Enter() moves the process into a mount namespace of its own (as root
// directly, otherwise inside a user namespace where the process is root), so
// nothing it mounts is seen outside it and everything goes when it ends. It
// must run while the process has a single thread, before Qt or anything else
// starts threads. Where the machine allows none of this, Available() is false
// and Why() says what refused, for the test to skip with.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

class PrivateMounts {
public:
    // Enters the private namespace once; later calls only report.
    static bool Enter();
    static bool Available() { return Enter(); }
    static const std::string& Why();

    // A fresh tmpfs of `bytes` at `folder`.
    static void MountTmpfs(const std::filesystem::path& folder, size_t bytes);
    // `folder` again, read-only: writes below it fail with EROFS.
    static void MountReadOnly(const std::filesystem::path& folder);
    static void Unmount(const std::filesystem::path& folder);
};
