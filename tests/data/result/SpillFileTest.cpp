// The result's temporary file: bytes appended in parts of any size, on the
// disk directly or through the page cache as the file system allows, read
// back exactly wherever they lie, also across the edges of disk blocks and
// of the writer's buffers, and a file that may not grow telling so.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ScopedEnvironment.h"
#include "data/result/SpillFile.h"
#include "support/TempFolder.h"

namespace {

// The byte at file offset `at`, so that any byte out of place shows.
char byteAt(uint64_t at) {
    return static_cast<char>((at * 2654435761u) >> 13);
}

// Folders the file can lie in: the test's own, and a tmpfs where the machine
// has one.
std::vector<std::filesystem::path> folders(const TempFolder& own) {
    std::vector<std::filesystem::path> found{own.Path()};
    if (std::filesystem::is_directory("/dev/shm")) found.emplace_back("/dev/shm");
    return found;
}

// A file whose cache folder lies in `folder`.
SpillFile fileIn(const std::filesystem::path& folder) {
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", folder.string());
    auto made = SpillFile::Create();
    if (!std::holds_alternative<SpillFile>(made))
        throw std::runtime_error("no temporary file in " + folder.string());
    return std::move(std::get<SpillFile>(made));
}

TEST(SpillFile, PartsOfAnySizeReadBackWhereverTheyLie) {
    TempFolder own;
    for (const auto& folder : folders(own)) {
        SCOPED_TRACE(folder.string());
        SpillFile file = fileIn(folder);
        // Writes of one part or several, each ending anywhere in a disk
        // block or on its edge, one larger than the writer's buffers.
        const std::vector<std::vector<size_t>> writes = {{1},
                                                         {4095},
                                                         {4096},
                                                         {3, 4097},
                                                         {(size_t{1} << 20) - 5, 10},
                                                         {(size_t{3} << 20) + 7},
                                                         {4096, 4096},
                                                         {100, 200, 300},
                                                         {1}};
        uint64_t end = 0;
        std::vector<std::pair<uint64_t, size_t>> parts;
        for (const auto& sizes : writes) {
            std::vector<std::string> bytes;
            std::vector<SpillFile::Part> out;
            uint64_t at = end;
            for (size_t size : sizes) {
                std::string part(size, '\0');
                for (size_t i = 0; i < size; ++i) part[i] = byteAt(at + i);
                parts.emplace_back(at, size);
                at += size;
                bytes.push_back(std::move(part));
            }
            for (const std::string& part : bytes) out.push_back({part.data(), part.size()});
            const auto written = file.Write(out);
            ASSERT_TRUE(std::holds_alternative<uint64_t>(written));
            EXPECT_EQ(std::get<uint64_t>(written), end);
            end = at;
            // The last part, read at once, while later writes may still be
            // on their way.
            std::string back(parts.back().second, '\0');
            file.Read(parts.back().first, back.data(), back.size());
            ASSERT_EQ(back, std::string(bytes.back())) << "just written at " << parts.back().first;
        }
        EXPECT_FALSE(file.Finish().has_value());
        for (const auto& [at, size] : parts) {
            std::string back(size, '\0');
            file.Read(at, back.data(), size);
            for (size_t i = 0; i < size; ++i)
                ASSERT_EQ(back[i], byteAt(at + i)) << "offset " << at + i;
        }
        // A range over many parts and block edges.
        std::string across(20'000, '\0');
        file.Read(4000, across.data(), across.size());
        for (size_t i = 0; i < across.size(); ++i) ASSERT_EQ(across[i], byteAt(4000 + i));
    }
}

// A file past the process's size limit fails with EFBIG, whether the write
// that fails is the one asked for or one still on its way: later writes
// and Finish say so, and nothing after it counts as written.
TEST(SpillFile, AWriteThatFailsIsToldByTheNextWriteAndByFinish) {
    TempFolder own;
    SpillFile file = fileIn(own.Path());
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = rlim_t{1} << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string part(300'000, 'x');
    std::optional<SpillFile::Failure> failure;
    for (int i = 0; i < 8 && !failure; ++i) {
        const auto written = file.Write(std::vector<SpillFile::Part>{{part.data(), part.size()}});
        if (const auto* failed = std::get_if<SpillFile::Failure>(&written)) failure = *failed;
    }
    if (!failure) failure = file.Finish();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, EFBIG);
    EXPECT_EQ(failure->folder, (own.Path() / "rowdesk").string());
    const auto again = file.Write(std::vector<SpillFile::Part>{{part.data(), 1}});
    EXPECT_TRUE(std::holds_alternative<SpillFile::Failure>(again)) << "after the failure";
}

}  // namespace
