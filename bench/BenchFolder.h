// BenchFolder: a fresh folder of a benchmark's own, for the files it builds.
//
// The folder is made under the system's temporary folder with a name no other
// process holds (rowdesk-bench-XXXXXX, as mkdtemp fills it in), so that two
// runs at once never share files. It is removed with everything in it when
// the object goes; a failure to remove is ignored, never thrown. The
// constructor throws std::runtime_error when no folder can be made.
#pragma once

#include <filesystem>

class BenchFolder {
public:
    BenchFolder();
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};
