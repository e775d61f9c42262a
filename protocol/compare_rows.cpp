/*
 * Names, classifies and stores the results of comparing two folders. classifyPair turns a path's
 * two sides into a CompareKind, defaultCompareAction chooses an action for that kind under a sync
 * direction, and the tables convert kinds and actions to and from text. writeCompareResult streams
 * a result into a databank as head keys, then numbered row keys, ending with Done=Yes.
 * readCompareResult feeds each line to a ResultReader and accepts the result only when it is
 * complete.
 */
#include "protocol/compare_rows.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "basics/windows_path.h"
#include "databank/data.h"
#include "databank/text.h"
#include "platform/file_system.h"
#include "platform/services.h"

namespace protocol {

namespace {

using namespace compare_key;

// Entries follow the enum's order, because compareKindName indexes this array by the kind's value.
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

// Kept in enum order for the same reason, for compareActionName.
constexpr std::array<std::pair<CompareAction, const char*>, 5> ActionNames{{
    {CompareAction::Nothing, "Nothing"},
    {CompareAction::CopyRight, "CopyRight"},
    {CompareAction::CopyLeft, "CopyLeft"},
    {CompareAction::DeleteRight, "DeleteRight"},
    {CompareAction::DeleteLeft, "DeleteLeft"},
}};

template <typename Table> auto named(const Table& table, std::string_view name)
{
    using Value = typename Table::value_type::first_type;
    const std::string_view bare = databank::blanksTrimmed(name);
    for (const auto& [value, text] : table) {
        if (databank::equalsIgnoringCase(bare, text))
            return std::optional<Value>(value);
    }
    return std::optional<Value>();
}

// The kinds whose default under LeftToRight is a copy to the right.
bool leftHasWhatMatters(CompareKind kind)
{
    return kind == CompareKind::OnlyLeft || kind == CompareKind::NewerLeft ||
           kind == CompareKind::SizeDiffers || kind == CompareKind::ContentDiffers;
}

// The kind as seen from the other side.
CompareKind mirrored(CompareKind kind)
{
    // Only the one-sided kinds swap; Identical, OneHour, SizeDiffers, ContentDiffers and Clash
    // read the same from either side.
    switch (kind) {
    case CompareKind::OnlyLeft:
        return CompareKind::OnlyRight;
    case CompareKind::OnlyRight:
        return CompareKind::OnlyLeft;
    case CompareKind::NewerLeft:
        return CompareKind::NewerRight;
    case CompareKind::NewerRight:
        return CompareKind::NewerLeft;
    default:
        return kind;
    }
}

const char* yesNo(bool value)
{
    return value ? "Yes" : "No";
}

template <typename Number> std::optional<Number> decimal(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12x", "" and, for unsigned types, "-1" fail, as does a
    // value too large for Number.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Only these two words match, ignoring case; anything else, even empty, gives nullopt.
std::optional<bool> yesOrNo(std::string_view text)
{
    if (databank::equalsIgnoringCase(text, "Yes"))
        return true;
    if (databank::equalsIgnoringCase(text, "No"))
        return false;
    return std::nullopt;
}

// An upper-cased key split into its stem and its row number ("PATH12" -> "PATH", 12); number 0
// for a key without one.
std::pair<std::string_view, std::size_t> splitNumber(std::string_view key)
{
    std::size_t digits = key.size();
    while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9')
        --digits;
    // No trailing digits, or digits starting with 0, keep the key whole with number 0, so "PATH0"
    // and "PATH07" count as head keys.
    if (digits == key.size() || key[digits] == '0')
        return {key, 0};
    const auto number = decimal<std::size_t>(key.substr(digits));
    // Digits too many for size_t also give 0, which makes the line a head key.
    return {key.substr(0, digits), number.value_or(0)};
}

// Reads the lines of a compare databank one at a time.
class ResultReader
{
  public:
    // Takes one line; false once the databank proved unreadable.
    bool take(const std::string& line)
    {
        // Lines without '=' are skipped rather than treated as unreadable.
        if (line.find('=') == std::string::npos)
            return true;
        // Keys are upper-cased, so "leftnode" and "LeftNode" match the same head key.
        const std::string key = databank::upperCase(databank::Data::KeyOfLine(line));
        const std::string value = databank::Data::ValueOfLine(line);
        const auto [stem, number] = splitNumber(key);
        // Head keys the reader does not know, such as RequestId, are accepted and ignored.
        if (number == 0)
            return head(key, value);
        // A row number needs Rows read earlier and may not exceed it: "Path5" after "Rows=3", or
        // before any Rows line, makes the databank unreadable.
        if (!m_rows || number > *m_rows)
            return false;
        // Rows may arrive in any order; the vector grows to the highest number seen, and gaps stay
        // as default rows with an empty path.
        if (number > m_result.rows.size())
            m_result.rows.resize(number);
        return row(stem, value, m_result.rows[number - 1]);
    }

    std::optional<CompareResult> finished()
    {
        // The count of Kind lines must equal Rows, and since no number exceeds Rows, the size
        // check means row Rows itself was seen.
        if (!m_done || !m_rows || m_kindsRead != *m_rows || m_result.rows.size() != *m_rows)
            return std::nullopt;
        // A row with no Path line is a gap, so the whole result is rejected.
        for (const CompareRow& row : m_result.rows) {
            if (row.path.empty())
                return std::nullopt;
        }
        return std::move(m_result);
    }

  private:
    bool head(const std::string& key, const std::string& value)
    {
        if (key == "LEFTNODE")
            m_result.leftNode = value;
        else if (key == "LEFTPATH")
            m_result.leftPath = value;
        else if (key == "RIGHTNODE")
            m_result.rightNode = value;
        else if (key == "RIGHTPATH")
            m_result.rightPath = value;
        else if (key == "RECURSIVE" || key == "CONTENTS") {
            // A flag other than Yes or No fails the read, unlike Done, where any other value just
            // means not done.
            const std::optional<bool> flag = yesOrNo(value);
            if (!flag)
                return false;
            (key == "RECURSIVE" ? m_result.recursive : m_result.contents) = *flag;
        } else if (key == "LEFTOUT") {
            const auto count = decimal<std::uint64_t>(value);
            if (!count)
                return false;
            m_result.leftOut = *count;
        } else if (key == "ROWS") {
            // A Rows value that is not a whole number fails the read; a valid one also sets the
            // upper bound for row numbers.
            m_rows = decimal<std::size_t>(value);
            if (!m_rows)
                return false;
            m_result.rows.reserve(*m_rows);
        } else if (key == "DONE") {
            m_done = yesOrNo(value).value_or(false);
        }
        return true;
    }

    bool row(std::string_view stem, const std::string& value, CompareRow& into)
    {
        if (stem == "PATH") {
            into.path = value;
            return true;
        }
        if (stem == "KIND") {
            const std::optional<CompareKind> kind = compareKindNamed(value);
            if (!kind)
                return false;
            into.kind = *kind;
            ++m_kindsRead;
            return true;
        }
        // Row keys such as LEFTSIZE3 reach here as stem LEFTSIZE; cutting the 4 or 5 letters of
        // the side leaves the field.
        const bool left = stem.starts_with("LEFT");
        const bool right = stem.starts_with("RIGHT");
        if (!left && !right)
            return true;
        CompareSide& side = left ? into.left : into.right;
        const std::string_view what = stem.substr(left ? 4 : 5);
        // Other side fields, such as LEFTNODE2, are ignored without failing.
        if (what != "SIZE" && what != "TIME" && what != "DIR")
            return true;
        // Any one of the three fields marks the side present, so a folder, written without a size,
        // still counts.
        side.present = true;
        if (what == "SIZE") {
            const auto size = decimal<std::uint64_t>(value);
            if (!size)
                return false;
            side.size = *size;
        } else if (what == "TIME") {
            const auto time = decimal<std::int64_t>(value);
            if (!time)
                return false;
            side.time = *time;
        } else if (what == "DIR") {
            // A Dir value other than Yes reads as a file rather than failing.
            side.directory = yesOrNo(value).value_or(false);
        }
        return true;
    }

    CompareResult m_result;
    // Absent until a Rows line is read; row lines before that fail.
    std::optional<std::size_t> m_rows;
    std::size_t m_kindsRead = 0; // every row names its kind once
    bool m_done = false;
};

} // namespace

const char* compareKindName(CompareKind kind)
{
    return KindNames[static_cast<std::size_t>(kind)].second;
}

std::optional<CompareKind> compareKindNamed(std::string_view name)
{
    return named(KindNames, name);
}

const char* compareActionName(CompareAction action)
{
    return ActionNames[static_cast<std::size_t>(action)].second;
}

std::optional<CompareAction> compareActionNamed(std::string_view name)
{
    return named(ActionNames, name);
}

CompareAction defaultCompareAction(CompareKind kind, SyncDirection direction)
{
    switch (direction) {
    case SyncDirection::LeftToRight:
        // OnlyLeft, NewerLeft, SizeDiffers and ContentDiffers copy right; Identical, OneHour,
        // Clash and OnlyRight do nothing.
        return leftHasWhatMatters(kind) ? CompareAction::CopyRight : CompareAction::Nothing;
    case SyncDirection::RightToLeft:
        // Mirroring asks the same question from the right: NewerRight becomes NewerLeft, so the
        // answer is CopyLeft.
        return leftHasWhatMatters(mirrored(kind)) ? CompareAction::CopyLeft : CompareAction::Nothing;
    case SyncDirection::BothWays:
        // Only what is plainly newer or missing on one side: a file of one time and another size
        // gives no way to tell which one to keep.
        if (kind == CompareKind::OnlyLeft || kind == CompareKind::NewerLeft)
            return CompareAction::CopyRight;
        if (kind == CompareKind::OnlyRight || kind == CompareKind::NewerRight)
            return CompareAction::CopyLeft;
        return CompareAction::Nothing;
    }
    // Reached only for a direction value outside the three enumerators.
    return CompareAction::Nothing;
}

CompareKind classifyPair(const CompareSide& left, const CompareSide& right, std::optional<bool> sameBytes)
{
    // Neither side present counts as Identical, so the default action is Nothing.
    if (!left.present)
        return right.present ? CompareKind::OnlyRight : CompareKind::Identical;
    if (!right.present)
        return CompareKind::OnlyLeft;
    // A file against a folder is a Clash, whatever its size or time.
    if (left.directory != right.directory)
        return CompareKind::Clash;
    // Two folders are Identical; their times are not compared.
    if (left.directory)
        return CompareKind::Identical;
    const std::int64_t apart = std::llabs(left.time - right.time);
    // Times within 2 seconds are one time: left 100 and right 102 give apart 2.
    if (apart <= SameTimeSeconds) {
        if (left.size != right.size)
            return CompareKind::SizeDiffers;
        // With no byte comparison (nullopt), equal size and time count as Identical.
        return sameBytes.value_or(true) ? CompareKind::Identical : CompareKind::ContentDiffers;
    }
    // Same size and a gap within 2 s of an hour: apart 3601 gives |3601 − 3600| = 1, so OneHour;
    // different sizes fall through.
    if (left.size == right.size && std::llabs(apart - DaylightShiftSeconds) <= SameTimeSeconds)
        return CompareKind::OneHour;
    // Otherwise the later time wins: left 5000 and right 1000 give NewerLeft.
    return left.time > right.time ? CompareKind::NewerLeft : CompareKind::NewerRight;
}

std::string compareFileBeside(const std::string& returnDatabank)
{
    // Takes the parent folder of the Windows path and joins CompareFileName to it.
    return (basics::WindowsPath(returnDatabank).parent() / CompareFileName).text();
}

std::optional<CompareResult> readCompareResult(databank::Data& data, const std::string& path)
{
    ResultReader reader;
    bool readable = true;
    // The callback returns take's verdict, which is false at the first unreadable line, and
    // readable keeps that verdict for after the walk.
    data.ForEachLine(path, [&](const std::string& line) {
        readable = reader.take(line);
        return readable;
    });
    if (!readable)
        return std::nullopt;
    return reader.finished();
}

void writeCompareResult(databank::Data& data, const std::string& path, const CompareResult& result,
                        const std::string& requestId)
{
    // A databank that does not stand yet would be written from lines gathered whole: one line first
    // makes the rewrite stream, and says "not done" until it is replaced. One that stands is left
    // alone until then: a Set could rewrite the whole of a large one.
    if (!data.services().files.exists(data.ResolvePath(path)))
        data.Set(path, Done, "No");
    // Produces the lines one at a time into put, reusing one string as the buffer.
    const auto lines = [&](const databank::LineSink& put) {
        std::string line;
        const auto entry = [&](const char* key, const std::string& n, std::string_view value) {
            ((line = key) += n) += "=";
            line += value;
            put(line);
        };
        entry(LeftNode, "", result.leftNode);
        entry(LeftPath, "", result.leftPath);
        entry(RightNode, "", result.rightNode);
        entry(RightPath, "", result.rightPath);
        entry(Recursive, "", yesNo(result.recursive));
        entry(Contents, "", yesNo(result.contents));
        entry(RequestId, "", requestId);
        entry(LeftOut, "", std::to_string(result.leftOut));
        // Rows is written before any row line, as the reader requires of row numbers.
        entry(Rows, "", std::to_string(result.rows.size()));
        std::size_t number = 0;
        for (const CompareRow& row : result.rows) {
            const std::string n = std::to_string(++number);
            entry(Path, n, row.path);
            entry(Kind, n, compareKindName(row.kind));
            const auto side = [&](const CompareSide& at, const char* size, const char* time,
                                  const char* dir) {
                // An absent side writes nothing, which the reader reads back as not present.
                if (!at.present)
                    return;
                // A folder gets a time and Dir=Yes but no size; a file gets a size and a time but
                // no Dir line.
                if (!at.directory)
                    entry(size, n, std::to_string(at.size));
                entry(time, n, std::to_string(at.time));
                if (at.directory)
                    entry(dir, n, "Yes");
            };
            side(row.left, LeftSize, LeftTime, LeftDir);
            side(row.right, RightSize, RightTime, RightDir);
        }
        // Done comes last, so a write cut short reads back as unfinished.
        entry(Done, "", "Yes");
    };
    // The predicate answers false for every existing line, so the databank is made only of the
    // lines produced above.
    data.RewriteLinesFrom(
        path, [](const std::string&) { return false; }, lines);
}

} // namespace protocol
