/*
 * Makes a scratch folder with a unique name under the system temporary folder, and removes it with
 * its contents on destruction.
 */
#include "BenchFolder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

BenchFolder::BenchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rowdesk-bench-XXXXXX").string();
    // mkdtemp fills in the trailing X characters in place through data(), so path_ gets the name
    // actually created.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

BenchFolder::~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
