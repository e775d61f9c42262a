#include "protocol/compare_rows.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <unordered_map>

#include "databank/data.h"
#include "platform/failure.h"
#include "protocol/return_databank.h"

namespace protocol {

namespace {

constexpr std::array<const char*, 9> KindNames{"OnlyLeft",    "OnlyRight",      "Identical",
                                               "NewerLeft",   "NewerRight",     "OneHour",
                                               "SizeDiffers", "ContentDiffers", "Clash"};
constexpr std::array<const char*, 5> ActionNames{"Nothing", "CopyRight", "CopyLeft", "DeleteRight",
                                                 "DeleteLeft"};

template <typename Number> Number numberOf(const std::string& text)
{
    Number value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

const char* compareKindName(CompareKind kind)
{
    return KindNames[static_cast<std::size_t>(kind)];
}

std::optional<CompareKind> compareKindNamed(std::string_view name)
{
    for (std::size_t n = 0; n < KindNames.size(); ++n)
        if (name == KindNames[n])
            return static_cast<CompareKind>(n);
    return std::nullopt;
}

const char* compareActionName(CompareAction action)
{
    return ActionNames[static_cast<std::size_t>(action)];
}

std::optional<CompareAction> compareActionNamed(std::string_view name)
{
    for (std::size_t n = 0; n < ActionNames.size(); ++n)
        if (name == ActionNames[n])
            return static_cast<CompareAction>(n);
    return std::nullopt;
}

CompareAction defaultCompareAction(CompareKind kind, SyncDirection direction)
{
    const bool leftWins = kind == CompareKind::OnlyLeft || kind == CompareKind::NewerLeft;
    const bool rightWins = kind == CompareKind::OnlyRight || kind == CompareKind::NewerRight;
    const bool differs = kind == CompareKind::SizeDiffers || kind == CompareKind::ContentDiffers;
    switch (direction) {
    case SyncDirection::LeftToRight:
        return leftWins || differs ? CompareAction::CopyRight : CompareAction::Nothing;
    case SyncDirection::RightToLeft:
        return kind == CompareKind::OnlyRight || kind == CompareKind::NewerRight || differs
                   ? CompareAction::CopyLeft
                   : CompareAction::Nothing;
    case SyncDirection::BothWays:
        return leftWins    ? CompareAction::CopyRight
               : rightWins ? CompareAction::CopyLeft
                           : CompareAction::Nothing;
    }
    return CompareAction::Nothing;
}

std::optional<CompareResult> readCompareResult(databank::Data& data, const std::string& path)
{
    std::unordered_map<std::string, std::string> values;
    try {
        for (const std::string& line : data.ReadLines(path))
            if (line.find('=') != std::string::npos)
                values.emplace(lowered(databank::Data::KeyOfLine(line)), databank::Data::ValueOfLine(line));
    } catch (const platform::Failure&) {
        return std::nullopt;
    }
    const auto value = [&](const std::string& key) {
        const auto found = values.find(lowered(key));
        return found == values.end() ? std::string() : found->second;
    };
    if (!isYes(value("Done")))
        return std::nullopt;
    CompareResult result;
    result.leftNode = value("LeftNode");
    result.leftPath = value("LeftPath");
    result.rightNode = value("RightNode");
    result.rightPath = value("RightPath");
    result.recursive = !lowered(value("Recursive")).starts_with("no");
    result.contents = isYes(value("Contents"));
    result.leftOut = numberOf<std::uint64_t>(value("LeftOut"));
    const auto count = numberOf<std::size_t>(value("Rows"));
    result.rows.reserve(count);
    for (std::size_t n = 1; n <= count; ++n) {
        const std::string number = std::to_string(n);
        CompareRow row;
        row.path = value("Path" + number);
        const std::optional<CompareKind> kind = compareKindNamed(value("Kind" + number));
        if (row.path.empty() || !kind)
            return std::nullopt;
        row.kind = *kind;
        const auto side = [&](const std::string& stem) {
            CompareSide made;
            const std::string time = value(stem + "Time" + number);
            const std::string dir = value(stem + "Dir" + number);
            made.present = !time.empty() || !dir.empty();
            made.directory = isYes(dir);
            made.size = numberOf<std::uint64_t>(value(stem + "Size" + number));
            made.time = numberOf<std::int64_t>(time);
            return made;
        };
        row.left = side("Left");
        row.right = side("Right");
        result.rows.push_back(std::move(row));
    }
    return result;
}

} // namespace protocol
