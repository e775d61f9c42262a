#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/file_actions.h"
#include "engine/node_map.h"
#include "engine/node_path.h"
#include "engine_fixture.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// The bytes the file system has given the file.
std::uint64_t allocatedBytes(const std::string& hostPath)
{
    struct stat status
    {
    };
    if (::stat(hostPath.c_str(), &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

// Whether two host files hold the same bytes, read a block at a time.
bool sameContents(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::string blockA(MiB, '\0');
    std::string blockB(MiB, '\0');
    for (;;) {
        first.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
        second.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
        if (first.gcount() != second.gcount() ||
            blockA.compare(0, static_cast<std::size_t>(first.gcount()), blockB, 0,
                           static_cast<std::size_t>(second.gcount())) != 0)
            return false;
        if (first.gcount() == 0)
            return true;
    }
}

// A file of length bytes holding pieces of data at their offsets, holes elsewhere.
void writeSparse(const std::string& hostPath, std::uint64_t length,
                 const std::vector<std::pair<std::uint64_t, std::string>>& pieces)
{
    {
        std::ofstream file(hostPath, std::ios::binary | std::ios::trunc);
        for (const auto& [offset, bytes] : pieces) {
            file.seekp(static_cast<std::streamoff>(offset));
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
    fs::resize_file(hostPath, length);
}

using SparseCopyTest = EngineTest;

// The holes of a source (of a block or more) stay holes in its copy, so that a large sparse file
// takes no more room copied than it did; the contents are the same to the byte, shorter holes are
// written as zeros, and a source without holes is copied whole.
TEST_F(SparseCopyTest, HolesOfTheSourceStayHolesInTheCopy)
{
    const std::string blockOfData(4096, 'd');
    const struct
    {
        const char* what;
        std::uint64_t length;
        std::vector<std::pair<std::uint64_t, std::string>> pieces;
        bool holesKept; // else the copy may take the whole length
    } cases[] = {
        {"a gigabyte with a few blocks of data",
         1024 * MiB,
         {{0, "head"}, {300 * MiB + 5, blockOfData}, {700 * MiB - 2, "across"}, {1024 * MiB - 4, "tail"}},
         true},
        {"holes at both ends", 64 * MiB, {{40 * MiB, blockOfData}}, true},
        {"nothing but a hole", 16 * MiB, {}, true},
        {"holes shorter than a block between data",
         4 * MiB,
         {{0, blockOfData}, {512 * 1024, blockOfData}, {1024 * 1024, blockOfData}},
         false},
        {"no hole", 3 * MiB + 7, {{0, std::string(3 * MiB + 7, 'x')}}, true},
    };
    engine::NodeMap nodes(m_data, engine::readEngineConfig(m_data));
    engine::FileActions actions;
    const auto at = [&](const std::string& path) {
        return nodes.locate(nodes.find("node-a"), engine::parseNodePath(path));
    };
    writeHost(nodeA("d/.keep"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = nodeA("sparse.bin");
        const std::string target = nodeA("d/copy.bin");
        writeSparse(source, c.length, c.pieces);
        if (c.length > 512 * MiB && allocatedBytes(source) > c.length / 2)
            GTEST_SKIP() << "the file system of " << source << " keeps no sparse files";

        const auto started = std::chrono::steady_clock::now();
        actions.copy(at("C:\\sparse.bin"), at("C:\\d\\copy.bin"), engine::Replace::Allowed);
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(fs::file_size(target), c.length);
        EXPECT_TRUE(sameContents(source, target));
        if (c.holesKept) {
            EXPECT_LE(allocatedBytes(target), allocatedBytes(source) + 64 * 1024)
                << "the source takes " << allocatedBytes(source) << " bytes";
        }
        std::cout << c.what << ": " << c.length << " bytes copied in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, taking "
                  << allocatedBytes(target) << " bytes on disk (the source " << allocatedBytes(source)
                  << ")\n";
    }
}

} // namespace
} // namespace enginetest
