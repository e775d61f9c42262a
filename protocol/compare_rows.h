#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace databank {
class Data;
}

namespace protocol {

enum class CompareKind {
    OnlyLeft,
    OnlyRight,
    Identical,
    NewerLeft,
    NewerRight,
    OneHour,
    SizeDiffers,
    ContentDiffers,
    Clash
};
enum class CompareAction { Nothing, CopyRight, CopyLeft, DeleteRight, DeleteLeft };
enum class SyncDirection { LeftToRight, RightToLeft, BothWays };
struct CompareSide
{
    bool present = false;
    bool directory = false;
    std::uint64_t size = 0;
    std::int64_t time = 0;
};
struct CompareRow
{
    std::string path;
    CompareKind kind = CompareKind::Identical;
    CompareSide left{};
    CompareSide right{};
};
const char* compareKindName(CompareKind kind); // "OnlyLeft", ...
std::optional<CompareKind> compareKindNamed(std::string_view name);
const char* compareActionName(CompareAction action); // "Nothing", "CopyRight", ...
std::optional<CompareAction> compareActionNamed(std::string_view name);
CompareAction defaultCompareAction(CompareKind kind, SyncDirection direction);
// The compare databank: "mox-compare.dat" beside the return databank.
inline constexpr const char* CompareFileName = "mox-compare.dat";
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

} // namespace protocol
