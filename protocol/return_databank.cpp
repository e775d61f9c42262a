/*
 * Reads and writes a return databank shared by the engine and the window: a message box with its
 * text, style and title, a directory listing (current node and directory, a "New" flag, then four
 * numbered lines per entry), and the keys that announce a compare file. ReturnWriter replaces the
 * whole listing in one rewrite and keeps every other line. ListingVersion holds the lines of one
 * listing as they arrive and indexes each value by key, so lookups can run before the listing is
 * complete. ReturnReader reads a ListingVersion through ListingReading. Under the databank's
 * guard, whileListingIs checks that the file still holds that version before it runs the caller's
 * work.
 */
#include "protocol/return_databank.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <string_view>

#include "basics/date_time_text.h"
#include "databank/data.h"
#include "databank/text.h"
#include "platform/clock.h"
#include "protocol/listing_reading.h"

namespace protocol {

namespace {

using namespace return_key;

// True only when digits follow the prefix: "FILE12" matches the prefix "FILE", while "FILE" alone
// and "FILEX" do not.
bool isNumberedKey(const std::string& key, std::string_view prefix)
{
    return key.size() > prefix.size() && key.starts_with(prefix) &&
           std::all_of(key.begin() + static_cast<std::ptrdiff_t>(prefix.size()), key.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Whether an upper-cased key belongs to a listing (ReturnWriter::isListingLine).
bool isListingKey(const std::string& key)
{
    // Built once from the key constants and upper-cased, so callers must pass upper-cased keys.
    static const std::array<std::string, 3> single{
        databank::upperCase(CurrentDir), databank::upperCase(CurrentNode), databank::upperCase(New)};
    static const std::array<std::string, 4> numbered{databank::upperCase(File), databank::upperCase(IsADir),
                                                     databank::upperCase(ByteSize),
                                                     databank::upperCase(DateTimeStamp)};
    return std::find(single.begin(), single.end(), key) != single.end() ||
           std::any_of(numbered.begin(), numbered.end(),
                       [&](const std::string& prefix) { return isNumberedKey(key, prefix); });
}

// Whether a line with that upper-cased key tells one listing from another: "New" is the same in
// every listing the engine writes, and the window writes it too.
bool tellsListingsApart(const std::string& key)
{
    static const std::string newKey = databank::upperCase(New);
    return key != newKey && isListingKey(key);
}

} // namespace

// Blanks around the value are ignored and case does not matter, so " yes " counts. Anything else,
// including an empty value, reads as not Yes.
bool isYes(const std::string& flag)
{
    return databank::equalsIgnoringCase(databank::trimBlanks(flag), Yes);
}

// Message texts carry request values; a line break in them would end the databank line.
std::string onOneLine(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

void ListingVersion::add(std::string line)
{
    m_lines.push_back(std::move(line));
    // A line without "=" is still stored, which keeps line indexes matching the file's lines, but
    // it is not indexed.
    index(m_lines.size() - 1);
}

void ListingVersion::index(std::size_t index)
{
    const std::string_view line = m_lines[index];
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    std::string key = databank::upperCase(databank::blanksTrimmed(line.substr(0, equals)));
    if (tellsListingsApart(key))
        m_listingLines.push_back(index);
    const std::string_view value = databank::blanksTrimmed(line.substr(equals + 1));
    // The value is recorded as a line index, an offset and a length rather than copied, and textAt
    // cuts it out on demand.
    keep(std::move(key), {index, static_cast<std::size_t>(value.data() - line.data()), value.size()});
}

void ListingVersion::finish(std::optional<platform::FileStat> identity, std::shared_ptr<platform::File> readFrom)
{
    m_finished = true;
    m_identity = std::move(identity);
    if (readFrom) {
        m_readFromStat = readFrom->stat();
        m_readFrom = std::move(readFrom);
    }
    // Re-indexing is needed when an earlier numbered key had a number larger than the line count
    // at that moment. Example: "FILE5" arriving as the 3rd line is parked as a plain key, and once
    // all 20 lines are in it fits the column for entry 5.
    if (!m_indexAgain)
        return;
    m_indexAgain = false;
    m_values.clear();
    m_numbered.clear();
    m_listingLines.clear();
    for (std::size_t line = 0; line < m_lines.size(); ++line)
        index(line);
}

bool ListingVersion::read(const std::string& upperStem, std::size_t number) const
{
    if (m_finished)
        return true;
    // While a parked numbered key is waiting, the columns may lack an entry that is already in the
    // file, so nothing counts as read yet.
    if (m_indexAgain)
        return false;
    const auto column = m_numbered.find(upperStem);
    return column != m_numbered.end() && number >= 1 && number <= column->second.size() &&
           column->second[number - 1].line != std::string::npos;
}

bool ListingVersion::placeRead() const
{
    static const std::string node = databank::upperCase(CurrentNode);
    static const std::string directory = databank::upperCase(CurrentDir);
    // The place is known once both keys have arrived. A finished listing counts as read even if
    // either key is absent.
    return m_finished || (m_values.contains(node) && m_values.contains(directory));
}

bool ListingVersion::entryRead(std::size_t number) const
{
    static const std::array<std::string, 4> stems{databank::upperCase(File), databank::upperCase(IsADir),
                                                  databank::upperCase(ByteSize),
                                                  databank::upperCase(DateTimeStamp)};
    return std::all_of(stems.begin(), stems.end(),
                       [&](const std::string& stem) { return read(stem, number); });
}

std::optional<ListingVersion::NumberedKey> ListingVersion::numbered(const std::string& upperKey) const
{
    auto split = numberedForm(upperKey);
    // Capping the number at the line count also caps how far keep resizes a column: a line
    // "FILE999999999" cannot allocate a billion places.
    if (split && split->number > m_lines.size())
        return std::nullopt;
    return split;
}

std::optional<ListingVersion::NumberedKey> ListingVersion::numberedForm(const std::string& upperKey)
{
    // If the key is all digits or empty, find_last_not_of gives npos, and npos + 1 wraps to 0,
    // which the next check rejects.
    const auto digits = upperKey.find_last_not_of("0123456789") + 1;
    const std::size_t count = upperKey.size() - digits;
    // At most 9 digits fit size_t without overflow. A leading zero is refused, so "FILE012" and
    // "FILE0" stay plain keys rather than aliases of entries 12 and 0.
    if (digits == 0 || count == 0 || count > 9 || upperKey[digits] == '0')
        return std::nullopt;
    std::size_t number = 0;
    for (std::size_t at = digits; at < upperKey.size(); ++at)
        number = number * 10 + static_cast<std::size_t>(upperKey[at] - '0');
    return NumberedKey{upperKey.substr(0, digits), number};
}

// The first entry of a key is the one Query finds; later ones are left out.
void ListingVersion::keep(std::string upperKey, const Place& place)
{
    if (const auto split = numbered(upperKey)) {
        std::vector<Place>& places = m_numbered[split->stem];
        if (places.size() < split->number)
            places.resize(split->number);
        Place& kept = places[split->number - 1];
        // A repeated key keeps its first place, matching the entry that Query returns.
        if (kept.line == std::string::npos)
            kept = place;
        return;
    }
    // Numbered in form but beyond the current line count: it is kept as a plain key for now, and
    // finish indexes everything again.
    if (numberedForm(upperKey))
        m_indexAgain = true;
    m_values.try_emplace(std::move(upperKey), place);
}

std::string ListingVersion::value(const std::string& key) const
{
    const std::string upperKey = databank::upperCase(databank::trimBlanks(key));
    Place place;
    if (const auto split = numbered(upperKey)) {
        const auto stem = m_numbered.find(split->stem);
        if (stem != m_numbered.end() && split->number <= stem->second.size())
            place = stem->second[split->number - 1];
    } else if (const auto found = m_values.find(upperKey); found != m_values.end()) {
        place = found->second;
    }
    // An unknown key yields empty text, not an error.
    return textAt(place);
}

std::string ListingVersion::textAt(const Place& place) const
{
    return place.line == std::string::npos ? std::string()
                                           : m_lines[place.line].substr(place.offset, place.length);
}

std::string ListingVersion::value(const std::string& stem, std::size_t number) const
{
    // The fast path has to agree with the general lookup. A stem ending in a digit would not: "A1"
    // with 2 becomes "A12", which numberedForm splits as stem "A", number 12. So such stems,
    // blanks, 0 and numbers beyond the line count take the general path.
    const bool splitAsGiven = !stem.empty() && databank::trimBlanks(stem) == stem &&
                              !std::isdigit(static_cast<unsigned char>(stem.back())) && number >= 1 &&
                              number <= m_lines.size();
    if (!splitAsGiven)
        return value(stem + std::to_string(number));
    const auto column = m_numbered.find(databank::upperCase(stem));
    if (column == m_numbered.end() || number > column->second.size())
        return std::string();
    return textAt(column->second[number - 1]);
}

bool ListingVersion::heldBy(databank::Data& data, const std::string& name) const
{
    std::size_t next = 0;
    bool otherListing = false;
    data.ForEachLine(name, [&](const std::string& line) {
        // A line equal to the next listing line is one itself; only the others need their key read.
        if (next < m_listingLines.size() && m_lines[m_listingLines[next]] == line) {
            ++next;
            return true;
        }
        otherListing = line.find('=') != std::string::npos &&
                       tellsListingsApart(databank::upperCase(databank::Data::KeyOfLine(line)));
        // The callback answers false at the first listing line that is not one of this version's,
        // since the file then holds another listing.
        return !otherListing;
    });
    return !otherListing && next == m_listingLines.size();
}

bool ListingVersion::sameFileAs(const std::optional<platform::FileStat>& now) const
{
    return m_identity && now && *m_identity == *now;
}

bool ListingVersion::stillReadFrom(const std::optional<platform::FileStat>& now) const
{
    // A system that numbers no files (inode 0) tells nothing by its numbers.
    return m_readFrom && m_readFromStat && now && m_readFromStat->inode != 0 &&
           now->inode == m_readFromStat->inode && now->device == m_readFromStat->device &&
           now->length == m_readFromStat->length;
}

void ListingVersion::release()
{
    // After release, stillReadFrom is always false, so only the identity and line checks remain.
    m_readFrom.reset();
    m_readFromStat.reset();
}

std::int32_t ListingVersion::serialOf(const std::string& name) const
{
    const std::string prefix = File;
    const std::string upperPrefix = databank::upperCase(prefix);
    const std::string wanted = databank::trimBlanks(name);
    std::string found;
    for (const std::string& line : m_lines) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = databank::Data::KeyOfLine(line);
        // The key has to contain the File stem somewhere, and the value must equal name ignoring
        // case and blanks. When several lines match, the last one wins.
        if (databank::equalsIgnoringCase(databank::blanksTrimmed(std::string_view(line).substr(equals + 1)),
                                         wanted) &&
            databank::upperCase(key).find(upperPrefix) != std::string::npos)
            found = std::move(key);
    }
    // Example: "File7=a.txt" with name "a.txt" gives 7. No match gives 0.
    return found.size() > prefix.size() ? databank::Data::LeadingNumber(found.substr(prefix.size())) : 0;
}

ReturnReader::ReturnReader(databank::Data& data, std::string name) : m_data(data), m_name(std::move(name)) {}

bool ReturnReader::messageWaiting()
{
    return isYes(m_data.Query(m_name, MessageBox));
}

std::string ReturnReader::messageText()
{
    return databank::trimBlanks(m_data.Query(m_name, MessageText));
}

std::int32_t ReturnReader::messageStyle()
{
    return databank::Data::LeadingNumber(databank::trimBlanks(m_data.Query(m_name, MessageType)));
}

std::string ReturnReader::messageTitle()
{
    return databank::trimBlanks(m_data.Query(m_name, MessageTitle));
}

void ReturnReader::messageShown()
{
    // Clears the flag so that the same message is not shown twice.
    m_data.Set(m_name, MessageBox, No);
}

bool ReturnReader::listingNew()
{
    return isYes(m_data.Query(m_name, New));
}

bool ReturnReader::listingShown()
{
    return isYes(m_data.Query(m_name, Old));
}

void ReturnReader::setListingNew(bool isNew)
{
    m_data.Set(m_name, New, isNew ? Yes : No);
}

void ReturnReader::setListingShown(bool shown)
{
    m_data.Set(m_name, Old, shown ? Yes : No);
}

namespace {

std::vector<std::string> flagKeys(std::span<const ReturnReader::Flag> flags)
{
    using Flag = ReturnReader::Flag;
    std::vector<std::string> keys;
    for (const Flag flag : flags) {
        switch (flag) {
        case Flag::MessageWaiting:
            keys.emplace_back(MessageBox);
            break;
        case Flag::ListingNew:
            keys.emplace_back(New);
            break;
        case Flag::ListingShown:
            keys.emplace_back(Old);
            break;
        }
    }
    return keys;
}

} // namespace

void ReturnReader::readFlags(std::span<const Flag> flags, const std::function<bool(Flag, bool)>& take)
{
    std::size_t next = 0;
    // Relies on the values coming back in the order of the keys: next walks flags alongside them,
    // so flagKeys must emit exactly one key per flag.
    m_data.QueryEach(m_name, flagKeys(flags),
                     [&](const std::string& value) { return take(flags[next++], isYes(value)); });
}

std::optional<platform::FileStat> databankStat(databank::Data& data, const std::string& name)
{
    const std::string path = data.ResolvePath(name);
    // A path naming no file has no stat to compare, and sameFileAs then fails.
    if (databank::Data::namesNoFile(path))
        return std::nullopt;
    return data.services().files.ordinaryFileStat(path);
}

ListingVersion ReturnReader::listing()
{
    ListingReading reading(m_data, m_name);
    while (!reading.ended())
        reading.readMore(std::numeric_limits<std::size_t>::max());
    ListingVersion version = std::move(*reading.version());
    // Drops the open file, so a listing returned here is later compared only by identity or by its
    // lines.
    version.release();
    return version;
}

bool ReturnReader::whileListingIs(const ListingVersion& version, const std::function<void()>& work)
{
    bool same = false;
    m_data.holdGuardWhile(m_name, [&] {
        const auto now = databankStat(m_data, m_name);
        // The checks run from cheapest to dearest: equal stat, then the same open file, then a
        // full walk of the lines.
        same = version.sameFileAs(now) || version.stillReadFrom(now) || version.heldBy(m_data, m_name);
        if (same)
            work();
    });
    return same;
}

ReturnWriter::ReturnWriter(databank::Data& data, std::string name) : m_data(data), m_name(std::move(name)) {}

void ReturnWriter::writeMessageBox(const std::string& text, std::int32_t style, const std::string& title)
{
    m_data.Set(m_name, MessageText, onOneLine(text));
    m_data.Set(m_name, MessageType, std::to_string(style));
    m_data.Set(m_name, MessageTitle, onOneLine(title));
    // The flag is set last, so a reader that sees Yes already finds the text, style and title in
    // place.
    m_data.Set(m_name, MessageBox, Yes);
}

bool ReturnWriter::messageWaiting()
{
    return isYes(m_data.Query(m_name, MessageBox));
}

void ReturnWriter::writeListing(const ListingAnswer& listing)
{
    writeListing(listing.node, listing.directory, [&listing](const auto& take) {
        for (const ListedEntry& entry : listing.entries)
            take(entry);
    });
}

void ReturnWriter::writeListing(const std::string& node, const std::string& directory,
                                const ListedEntries& entries)
{
    // Every flag the window decides on stands before the entries, so that it can show the first of
    // them while it reads the rest: "New" with the listing's place, "MSGBOX" where the databank
    // holds none yet (the window would read the whole file to learn that it is absent).
    static const std::string messageKey = databank::upperCase(MessageBox);
    bool messageFlagKept = false;
    const auto keepLine = [&](const std::string& line) {
        // Listing lines are dropped, so the old listing disappears whole, including its blank
        // lines. Every other line stays.
        if (isListingLine(line))
            return false;
        if (line.find('=') != std::string::npos &&
            databank::upperCase(databank::trimBlanks(databank::Data::KeyOfLine(line))) == messageKey)
            messageFlagKept = true;
        return true;
    };
    const auto newLines = [&](const databank::LineSink& put) {
        // newLines reads messageFlagKept, which keepLine sets when it meets an existing message
        // flag. A "No" is added only when none was kept.
        if (!messageFlagKept)
            put(std::string(MessageBox) + "=" + No);
        put(std::string(CurrentNode) + "=" + node);
        put(std::string(CurrentDir) + "=" + directory);
        put(std::string(New) + "=" + Yes);
        std::size_t number = 0;
        std::string line;
        // One line at a time, in a buffer that keeps its room from entry to entry.
        const auto putLine = [&](const char* key, const std::string& n, std::string_view value) {
            ((line = key) += n) += "=";
            line += value;
            put(line);
        };
        entries([&](const ListedEntry& entry) {
            // Entries are numbered from 1 in the order given, and each entry's four lines share
            // its number: the second entry writes File2, IsADir2, ByteSize2 and DateTimeStamp2.
            const std::string n = std::to_string(++number);
            putLine(File, n, entry.name);
            putLine(IsADir, n, entry.isDirectory ? Yes : No);
            putLine(ByteSize, n, std::to_string(entry.byteSize));
            putLine(DateTimeStamp, n, entry.dateTimeStamp);
        });
    };
    m_data.RewriteLinesFrom(m_name, keepLine, newLines);
}

void ReturnWriter::announceCompare(const std::string& path)
{
    m_data.Set(m_name, CompareFile, path);
    // The path goes in before the flag, so a reader that sees the flag also finds the path.
    m_data.Set(m_name, CompareNew, Yes);
}

std::string ReturnWriter::shownNode()
{
    return m_data.Query(m_name, CurrentNode);
}

std::string ReturnWriter::shownDirectory()
{
    return m_data.Query(m_name, CurrentDir);
}

bool ReturnWriter::isListingLine(const std::string& line)
{
    // Blank lines count as listing lines, so a listing rewrite removes them.
    if (databank::trimBlanks(line).empty())
        return true;
    // A line without "=" has no key and is kept.
    if (line.find('=') == std::string::npos)
        return false;
    return isListingKey(databank::upperCase(databank::Data::KeyOfLine(line)));
}

std::string dateTimeStamp(std::int64_t secondsSinceEpoch)
{
    // The stamp is in local time, in the listing's stamp format.
    return basics::dateTimeText(platform::localDateTime(secondsSinceEpoch), ListingStampForm);
}

} // namespace protocol
