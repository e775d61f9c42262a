#include "protocol/compare_rows.h"

#include <array>
#include <charconv>
#include <utility>

#include "databank/data.h"
#include "databank/text.h"

namespace protocol {

namespace {

constexpr std::array<std::pair<CompareKind, const char*>, 9> KindNames{{
    {CompareKind::OnlyLeft, "OnlyLeft"},
    {CompareKind::OnlyRight, "OnlyRight"},
    {CompareKind::Identical, "Identical"},
    {CompareKind::NewerLeft, "NewerLeft"},
    {CompareKind::NewerRight, "NewerRight"},
    {CompareKind::OneHour, "OneHour"},
    {CompareKind::SizeDiffers, "SizeDiffers"},
    {CompareKind::ContentDiffers, "ContentDiffers"},
    {CompareKind::Clash, "Clash"},
}};

constexpr std::array<std::pair<CompareAction, const char*>, 5> ActionNames{{
    {CompareAction::Nothing, "Nothing"},
    {CompareAction::CopyRight, "CopyRight"},
    {CompareAction::CopyLeft, "CopyLeft"},
    {CompareAction::DeleteRight, "DeleteRight"},
    {CompareAction::DeleteLeft, "DeleteLeft"},
}};

// The name of value in one of the tables above, and the value a name stands for (regardless of case
// and blanks).
template <typename Value, std::size_t Count>
const char* nameIn(const std::array<std::pair<Value, const char*>, Count>& table, Value value)
{
    for (const auto& [entry, name] : table) {
        if (entry == value)
            return name;
    }
    return table.front().second;
}

template <typename Value, std::size_t Count>
std::optional<Value> namedIn(const std::array<std::pair<Value, const char*>, Count>& table,
                             std::string_view name)
{
    for (const auto& [entry, text] : table) {
        if (databank::equalsIgnoringCase(databank::blanksTrimmed(name), text))
            return entry;
    }
    return std::nullopt;
}

template <typename Number> std::optional<Number> numberOf(std::string_view text)
{
    text = databank::blanksTrimmed(text);
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

bool isYes(std::string_view value)
{
    return databank::equalsIgnoringCase(databank::blanksTrimmed(value), "Yes");
}

// A row key: its name ("Path", "LeftSize", ...) and its row number (1, 2, ...).
std::optional<std::pair<std::string, std::size_t>> rowKeyOf(const std::string& key)
{
    const std::size_t digits = key.find_first_of("0123456789");
    if (digits == std::string::npos || digits == 0)
        return std::nullopt;
    const auto number = numberOf<std::size_t>(std::string_view(key).substr(digits));
    if (!number || *number == 0)
        return std::nullopt;
    return std::pair{key.substr(0, digits), *number};
}

} // namespace

const char* compareKindName(CompareKind kind)
{
    return nameIn(KindNames, kind);
}

std::optional<CompareKind> compareKindNamed(std::string_view name)
{
    return namedIn(KindNames, name);
}

const char* compareActionName(CompareAction action)
{
    return nameIn(ActionNames, action);
}

std::optional<CompareAction> compareActionNamed(std::string_view name)
{
    return namedIn(ActionNames, name);
}

CompareAction defaultCompareAction(CompareKind kind, SyncDirection direction)
{
    const bool leftNewer = kind == CompareKind::OnlyLeft || kind == CompareKind::NewerLeft;
    const bool rightNewer = kind == CompareKind::OnlyRight || kind == CompareKind::NewerRight;
    const bool differs = kind == CompareKind::SizeDiffers || kind == CompareKind::ContentDiffers;
    switch (direction) {
    case SyncDirection::LeftToRight:
        return leftNewer || differs ? CompareAction::CopyRight : CompareAction::Nothing;
    case SyncDirection::RightToLeft:
        return rightNewer || differs ? CompareAction::CopyLeft : CompareAction::Nothing;
    case SyncDirection::BothWays:
        return leftNewer    ? CompareAction::CopyRight
               : rightNewer ? CompareAction::CopyLeft
                            : CompareAction::Nothing;
    }
    return CompareAction::Nothing;
}

std::optional<CompareResult> readCompareResult(databank::Data& data, const std::string& path)
{
    CompareResult result;
    std::optional<std::size_t> rowCount;
    bool done = false;
    bool broken = false;
    const auto sideField = [](CompareRow& row, const std::string& name, const std::string& value) {
        const bool left = name.starts_with("LEFT");
        CompareSide& side = left ? row.left : row.right;
        const std::string field = name.substr(left ? 4 : 5);
        if (field == "SIZE") {
            const auto size = numberOf<std::uint64_t>(value);
            side.size = size.value_or(0);
            side.present = true;
            return size.has_value();
        }
        if (field == "TIME") {
            const auto time = numberOf<std::int64_t>(value);
            side.time = time.value_or(0);
            side.present = true;
            return time.has_value();
        }
        if (field == "DIR") {
            side.directory = isYes(value);
            side.present = true;
            return true;
        }
        return true; // a key of a later engine: passed over
    };
    try {
        data.ForEachLine(path, [&](const std::string& line) {
            if (line.find('=') == std::string::npos)
                return true;
            const std::string key =
                databank::upperCase(databank::trimBlanks(databank::Data::KeyOfLine(line)));
            const std::string value = databank::Data::ValueOfLine(line);
            if (key == "LEFTNODE")
                result.leftNode = value;
            else if (key == "LEFTPATH")
                result.leftPath = value;
            else if (key == "RIGHTNODE")
                result.rightNode = value;
            else if (key == "RIGHTPATH")
                result.rightPath = value;
            else if (key == "RECURSIVE")
                result.recursive = isYes(value);
            else if (key == "CONTENTS")
                result.contents = isYes(value);
            else if (key == "LEFTOUT")
                result.leftOut = numberOf<std::uint64_t>(value).value_or(0);
            else if (key == "ROWS") {
                rowCount = numberOf<std::size_t>(value);
                if (!rowCount)
                    broken = true;
                else
                    result.rows.reserve(*rowCount);
            } else if (key == "DONE")
                done = isYes(value);
            else if (const auto rowKey = rowKeyOf(key)) {
                const auto& [name, number] = *rowKey;
                if (!rowCount || number > *rowCount) {
                    broken = true;
                    return false;
                }
                if (name == "PATH") {
                    // Rows come in their order, each opened by its path.
                    if (number != result.rows.size() + 1) {
                        broken = true;
                        return false;
                    }
                    result.rows.push_back({value, CompareKind::Identical, {}, {}});
                    return true;
                }
                if (number != result.rows.size()) {
                    broken = true;
                    return false;
                }
                CompareRow& row = result.rows.back();
                if (name == "KIND") {
                    const auto kind = compareKindNamed(value);
                    broken = broken || !kind;
                    row.kind = kind.value_or(CompareKind::Identical);
                } else if (name.starts_with("LEFT") || name.starts_with("RIGHT")) {
                    broken = broken || !sideField(row, name, value);
                }
            }
            return !broken;
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (broken || !done || !rowCount || result.rows.size() != *rowCount)
        return std::nullopt;
    return result;
}

} // namespace protocol
