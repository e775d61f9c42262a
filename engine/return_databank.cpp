#include "engine/return_databank.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "databank/data.h"
#include "databank/text.h"
#include "engine/date_stamp.h"

namespace engine {

namespace {

bool isNumberedKey(const std::string& key, std::string_view prefix)
{
    return key.size() > prefix.size() && key.starts_with(prefix) &&
           std::all_of(key.begin() + static_cast<std::ptrdiff_t>(prefix.size()), key.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Message texts carry request values; a line break in them would end the databank line.
std::string oneLine(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

} // namespace

ReturnDatabank::ReturnDatabank(databank::Data& data, std::string name) : m_data(data), m_name(std::move(name))
{
}

void ReturnDatabank::write(const Answer& answer)
{
    if (answer.messageBox)
        writeMessageBox(*answer.messageBox);
    if (answer.listing)
        writeListing(*answer.listing);
}

std::string ReturnDatabank::shownNode()
{
    return m_data.Query(m_name, "CurrentNode");
}

std::string ReturnDatabank::shownDirectory()
{
    return m_data.Query(m_name, "CurrentDir");
}

bool ReturnDatabank::isListingLine(const std::string& line)
{
    if (databank::trimBlanks(line).empty())
        return true;
    if (line.find('=') == std::string::npos)
        return false;
    const std::string key = databank::upperCase(databank::Data::KeyOfLine(line));
    constexpr std::array<std::string_view, 4> numbered{"FILE", "ISADIR", "BYTESIZE", "DATETIMESTAMP"};
    return key == "CURRENTDIR" || key == "CURRENTNODE" || key == "NEW" ||
           std::any_of(numbered.begin(), numbered.end(),
                       [&](std::string_view prefix) { return isNumberedKey(key, prefix); });
}

std::vector<std::string> ReturnDatabank::listingLines(const Listing& listing)
{
    std::vector<std::string> lines;
    lines.reserve(4 * listing.entries.size() + 3);
    lines.push_back("CurrentNode=" + listing.node);
    lines.push_back("CurrentDir=" + listing.directory);
    std::size_t number = 0;
    for (const ListingEntry& entry : listing.entries) {
        const std::string n = std::to_string(++number);
        lines.push_back("File" + n + "=" + entry.name);
        lines.push_back("IsADir" + n + "=" + (entry.isDirectory ? "Yes" : "No"));
        lines.push_back("ByteSize" + n + "=" + std::to_string(entry.size));
        lines.push_back("DateTimeStamp" + n + "=" + dateTimeStamp(entry.modifiedSeconds));
    }
    lines.push_back("New=Yes");
    return lines;
}

void ReturnDatabank::writeListing(const Listing& listing)
{
    m_data.RewriteLines(
        m_name, [](const std::string& line) { return !isListingLine(line); }, listingLines(listing));
}

void ReturnDatabank::writeMessageBox(const MessageBox& box)
{
    m_data.Set(m_name, "MSGBOX_Text", oneLine(box.text));
    m_data.Set(m_name, "MSGBOX_Type", std::to_string(box.style));
    m_data.Set(m_name, "MSGBOX_Title", oneLine(box.title));
    m_data.Set(m_name, "MSGBOX", "Yes");
}

} // namespace engine
