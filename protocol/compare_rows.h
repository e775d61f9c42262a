#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace databank {
class Data;
}

namespace protocol {

// What a compare of two folders found for one path.
enum class CompareKind {
    OnlyLeft,       // the path is on the left only
    OnlyRight,      // on the right only
    Identical,      // two files of one size and time (and bytes, when compared), or two folders
    NewerLeft,      // two files whose times differ by more than SameTimeSeconds, the left newer
    NewerRight,     // the right newer
    OneHour,        // two files of one size whose times differ by one hour: a daylight saving shift
    SizeDiffers,    // two files of one time and different sizes
    ContentDiffers, // two files of one size and time and different bytes
    Clash           // a file against a folder, or names that differ only in case on one side
};
// What the window plans for a row.
enum class CompareAction { Nothing, CopyRight, CopyLeft, DeleteRight, DeleteLeft };
// Which way the window brings the folders in line.
enum class SyncDirection { LeftToRight, RightToLeft, BothWays };

// One side of a row.
struct CompareSide
{
    bool present = false;
    bool directory = false;
    std::uint64_t size = 0;
    std::int64_t time = 0; // seconds since 1970 UTC
};

struct CompareRow
{
    std::string path; // relative to both folders, components joined by "\"
    CompareKind kind = CompareKind::Identical;
    CompareSide left{};
    CompareSide right{};
};

const char* compareKindName(CompareKind kind); // "OnlyLeft", ...
std::optional<CompareKind> compareKindNamed(std::string_view name);
const char* compareActionName(CompareAction action); // "Nothing", "CopyRight", ...
std::optional<CompareAction> compareActionNamed(std::string_view name);
CompareAction defaultCompareAction(CompareKind kind, SyncDirection direction);

// Two times this close are one: FAT keeps times in steps of two seconds.
inline constexpr std::int64_t SameTimeSeconds = 2;
// A shift of exactly this much (within SameTimeSeconds) between files of one size is a daylight
// saving change, not an edit.
inline constexpr std::int64_t DaylightShiftSeconds = 3600;

// The kind of a row from its two sides. sameBytes tells whether two files of one size and time hold
// the same bytes; nothing when their contents were not compared. Names that differ only in case are
// a matter of pairing (a Clash the caller decides), not of this.
CompareKind classifyPair(const CompareSide& left, const CompareSide& right,
                         std::optional<bool> sameBytes = std::nullopt);

// The compare databank: "mox-compare.dat" beside the return databank.
inline constexpr const char* CompareFileName = "mox-compare.dat";
// The compare databank beside the return databank at returnDatabank (a Windows path).
std::string compareFileBeside(const std::string& returnDatabank);

namespace compare_key {
inline constexpr const char* LeftNode = "LeftNode";
inline constexpr const char* LeftPath = "LeftPath";
inline constexpr const char* RightNode = "RightNode";
inline constexpr const char* RightPath = "RightPath";
inline constexpr const char* Recursive = "Recursive";
inline constexpr const char* Contents = "Contents";
inline constexpr const char* RequestId = "RequestId"; // the request's id in the states databank, or empty
inline constexpr const char* LeftOut = "LeftOut";     // entries neither side's walk could carry
inline constexpr const char* Rows = "Rows";           // the count of rows
// Numbered from 1, one group per row.
inline constexpr const char* Path = "Path";
inline constexpr const char* Kind = "Kind";
inline constexpr const char* LeftSize = "LeftSize";
inline constexpr const char* RightSize = "RightSize";
inline constexpr const char* LeftTime = "LeftTime";
inline constexpr const char* RightTime = "RightTime";
inline constexpr const char* LeftDir = "LeftDir";
inline constexpr const char* RightDir = "RightDir";
// "Yes" once the whole result stands.
inline constexpr const char* Done = "Done";
} // namespace compare_key

struct CompareResult
{
    std::string leftNode, leftPath, rightNode, rightPath;
    bool recursive = true;
    bool contents = false;
    std::uint64_t leftOut = 0;
    std::vector<CompareRow> rows;
};

// Reads a compare databank written whole (Done = Yes); nullopt when it is missing, unfinished or unreadable.
std::optional<CompareResult> readCompareResult(databank::Data& data, const std::string& path);

// Writes result as the compare databank at path, replacing whatever stood there in one go; its lines
// are made as they are written, never held as a whole. requestId: the request's id, or empty.
void writeCompareResult(databank::Data& data, const std::string& path, const CompareResult& result,
                        const std::string& requestId);

} // namespace protocol
