// TempFolder: a fresh folder of a test's or a benchmark's own, for the files
// it makes.
//
// The folder is made under the system's temporary folder with a name no other
// process holds (the prefix and six characters that mkdtemp fills in), so
// that two runs at once never share files. It is removed with everything in
// it when the object goes; a failure to remove is ignored, never thrown. The
// constructor throws std::runtime_error when no folder can be made.
#pragma once

#include <filesystem>
#include <string>

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "rowdesk-test-");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};
