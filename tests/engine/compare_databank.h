/*
 * Turns a compare result into numbered key=value lines and writes them over a databank file, or
 * builds the rows of such a result by walking two host folders. compareLines fixes the line order:
 * header keys, the row count, each row's keys, then a final Done marker. writeCompareDatabank
 * hands those lines to the databank library's RewriteLines. compareHostFolders merges both walks
 * into one sorted map and classifies each path.
 */
#pragma once

// Compare databanks as the engine's compare leaves them, for the tests of what follows a compare:
// written with the databank library in the compare databank's format, from rows the test gives or
// from two host folders compared by size and time.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "databank/data.h"
#include "engine_fixture.h"
#include "protocol/compare_rows.h"

namespace enginetest {

inline std::vector<std::string> compareLines(const protocol::CompareResult& result)
{
    // The header always holds nine lines, with RequestId written empty, so Rows gives how many
    // numbered row groups follow.
    std::vector<std::string> lines{"LeftNode=" + result.leftNode,
                                   "LeftPath=" + result.leftPath,
                                   "RightNode=" + result.rightNode,
                                   "RightPath=" + result.rightPath,
                                   std::string("Recursive=") + (result.recursive ? "Yes" : "No"),
                                   std::string("Contents=") + (result.contents ? "Yes" : "No"),
                                   "RequestId=",
                                   "LeftOut=" + std::to_string(result.leftOut),
                                   "Rows=" + std::to_string(result.rows.size())};
    for (std::size_t n = 0; n < result.rows.size(); ++n) {
        const protocol::CompareRow& row = result.rows[n];
        // Row keys are numbered from 1, so the first row writes Path1 and Kind1.
        const std::string number = std::to_string(n + 1);
        lines.push_back("Path" + number + "=" + row.path);
        lines.push_back("Kind" + number + "=" + protocol::compareKindName(row.kind));
        // Each present side adds two lines under a Left or Right prefix: Dir (for a folder) or
        // Size, then Time. An absent side adds none.
        for (const auto& [name, side] : {std::pair{"Left", &row.left}, std::pair{"Right", &row.right}}) {
            if (!side->present)
                continue;
            if (side->directory) {
                lines.push_back(std::string(name) + "Dir" + number + "=Yes");
            } else {
                lines.push_back(std::string(name) + "Size" + number + "=" + std::to_string(side->size));
            }
            lines.push_back(std::string(name) + "Time" + number + "=" + std::to_string(side->time));
        }
    }
    // Done=Yes comes after every row line.
    lines.push_back("Done=Yes");
    return lines;
}

// Replaces the compare databank at path (a Windows path) with result.
inline void writeCompareDatabank(databank::Data& data, const std::string& path,
                                 const protocol::CompareResult& result)
{
    // The predicate answers false for each line it is given.
    data.RewriteLines(
        path, [](const std::string&) { return false; }, compareLines(result));
}

// The rows of a compare of two host folders by size and time (within 2 s), each folder before what it
// holds.
inline std::vector<protocol::CompareRow> compareHostFolders(const std::string& left, const std::string& right)
{
    namespace fs = std::filesystem;
    // Keys are '/'-separated relative paths in byte order, so "a" < "a b" < "a/z.txt" (space sorts
    // before '/'). A folder comes before its contents, though not always straight before them.
    std::map<std::string, std::pair<protocol::CompareSide, protocol::CompareSide>> paths;
    for (const auto& [root, isLeft] : {std::pair{left, true}, std::pair{right, false}}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_directory() && !entry.is_regular_file())
                continue;
            const bool directory = entry.is_directory();
            const protocol::CompareSide side{true, directory, directory ? 0 : entry.file_size(),
                                             modifiedOf(entry.path().string())};
            // A path met on only one side leaves the other side of its pair as the map
            // default-constructs it.
            auto& pair = paths[fs::relative(entry.path(), root).generic_string()];
            (isLeft ? pair.first : pair.second) = side;
        }
    }
    std::vector<protocol::CompareRow> rows;
    for (const auto& [path, sides] : paths) {
        const auto& [l, r] = sides;
        using Kind = protocol::CompareKind;
        Kind kind = Kind::Identical;
        // Both times are cast before subtracting so the difference keeps its sign.
        const long long apart = static_cast<long long>(l.time) - static_cast<long long>(r.time);
        // Checks run in order. For two files of one size whose times are 3601 s apart, the gap
        // exceeds 2 s but |3601 − 3600| = 1 ≤ 2, so the kind is OneHour. At 10 s apart with the
        // left newer, the kind is NewerLeft.
        if (!r.present)
            kind = Kind::OnlyLeft;
        else if (!l.present)
            kind = Kind::OnlyRight;
        else if (l.directory != r.directory)
            kind = Kind::Clash;
        else if (l.directory)
            kind = Kind::Identical;
        else if (std::llabs(apart) <= 2)
            kind = l.size == r.size ? Kind::Identical : Kind::SizeDiffers;
        else if (l.size == r.size && std::llabs(std::llabs(apart) - 3600) <= 2)
            kind = Kind::OneHour;
        else
            kind = apart > 0 ? Kind::NewerLeft : Kind::NewerRight;
        // Row paths use backslashes, so "a/z.txt" becomes "a\z.txt".
        std::string rowPath = path;
        for (char& c : rowPath) {
            if (c == '/')
                c = '\\';
        }
        rows.push_back({rowPath, kind, l, r});
    }
    return rows;
}

} // namespace enginetest
