#include "protocol/return_databank.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "databank/data.h"
#include "databank/text.h"
#include "platform/clock.h"
#include "platform/date_time_text.h"

namespace protocol {

namespace {

using namespace return_key;

bool isNumberedKey(const std::string& key, std::string_view prefix)
{
    return key.size() > prefix.size() && key.starts_with(prefix) &&
           std::all_of(key.begin() + static_cast<std::ptrdiff_t>(prefix.size()), key.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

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

std::int32_t ReturnReader::serialOf(const std::string& name)
{
    return m_data.SerialOf(m_name, File, name);
}

std::string ReturnReader::byteSize(const std::string& number)
{
    return m_data.Query(m_name, ByteSize + number);
}

std::string ReturnReader::dateTimeStamp(const std::string& number)
{
    return m_data.Query(m_name, DateTimeStamp + number);
}

ReturnWriter::ReturnWriter(databank::Data& data, std::string name) : m_data(data), m_name(std::move(name)) {}

void ReturnWriter::writeMessageBox(const std::string& text, std::int32_t style, const std::string& title)
{
    m_data.Set(m_name, MessageText, onOneLine(text));
    m_data.Set(m_name, MessageType, std::to_string(style));
    m_data.Set(m_name, MessageTitle, onOneLine(title));
    m_data.Set(m_name, MessageBox, Yes);
}

bool ReturnWriter::messageWaiting()
{
    return isYes(m_data.Query(m_name, MessageBox));
}

void ReturnWriter::writeListing(const ListingAnswer& listing)
{
    m_data.RewriteLines(
        m_name, [](const std::string& line) { return !isListingLine(line); }, listingLines(listing));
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
    if (databank::trimBlanks(line).empty())
        return true;
    if (line.find('=') == std::string::npos)
        return false;
    static const std::array<std::string, 3> single{
        databank::upperCase(CurrentDir), databank::upperCase(CurrentNode), databank::upperCase(New)};
    static const std::array<std::string, 4> numbered{databank::upperCase(File), databank::upperCase(IsADir),
                                                     databank::upperCase(ByteSize),
                                                     databank::upperCase(DateTimeStamp)};
    const std::string key = databank::upperCase(databank::Data::KeyOfLine(line));
    return std::find(single.begin(), single.end(), key) != single.end() ||
           std::any_of(numbered.begin(), numbered.end(),
                       [&](const std::string& prefix) { return isNumberedKey(key, prefix); });
}

std::vector<std::string> ReturnWriter::listingLines(const ListingAnswer& listing)
{
    std::vector<std::string> lines;
    lines.reserve(4 * listing.entries.size() + 3);
    lines.push_back(std::string(CurrentNode) + "=" + listing.node);
    lines.push_back(std::string(CurrentDir) + "=" + listing.directory);
    std::size_t number = 0;
    for (const ListedEntry& entry : listing.entries) {
        const std::string n = std::to_string(++number);
        lines.push_back(File + n + "=" + entry.name);
        lines.push_back(IsADir + n + "=" + (entry.isDirectory ? Yes : No));
        lines.push_back(ByteSize + n + "=" + std::to_string(entry.byteSize));
        lines.push_back(DateTimeStamp + n + "=" + entry.dateTimeStamp);
    }
    lines.push_back(std::string(New) + "=" + Yes);
    return lines;
}

std::string dateTimeStamp(std::int64_t secondsSinceEpoch)
{
    return platform::dateTimeText(platform::localDateTime(secondsSinceEpoch), "DD.MM.YYYY hh:mm:ss");
}

} // namespace protocol
