#include "engine/return_databank.h"

#include <algorithm>
#include <map>
#include <vector>

#include "databank/data.h"
#include "databank/text.h"
#include "protocol/return_databank.h"

namespace engine {

namespace {

protocol::ListingAnswer listingAnswer(const Listing& listing)
{
    protocol::ListingAnswer answer{listing.node, listing.directory, {}};
    answer.entries.reserve(listing.entries.size());
    for (const ListingEntry& entry : listing.entries)
        answer.entries.push_back(
            {entry.name, entry.isDirectory, entry.size, protocol::dateTimeStamp(entry.modifiedSeconds)});
    return answer;
}

// The number after prefix in key (regardless of case), 0 when key is no numbered prefix key.
std::size_t numberAfter(const std::string& key, const char* prefix)
{
    const std::string upperKey = databank::upperCase(key);
    const std::string upperPrefix = databank::upperCase(prefix);
    if (upperKey.size() <= upperPrefix.size() || !upperKey.starts_with(upperPrefix))
        return 0;
    const std::string digits = upperKey.substr(upperPrefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        digits.size() > 9)
        return 0;
    return std::stoul(digits);
}

} // namespace

ReturnDatabank::ReturnDatabank(databank::Data& data, std::string name) : m_writer(data, std::move(name)) {}

void ReturnDatabank::writeMessageBox(const MessageBox& message)
{
    m_writer.writeMessageBox(message.text, message.style, message.title);
}

void ReturnDatabank::writeListing(const Listing& listing)
{
    m_writer.writeListing(listingAnswer(listing));
}

bool ReturnDatabank::messageWaiting()
{
    return m_writer.messageWaiting();
}

std::string ReturnDatabank::shownNode()
{
    return m_writer.shownNode();
}

std::string ReturnDatabank::shownDirectory()
{
    return m_writer.shownDirectory();
}

MessageQueue::MessageQueue(databank::Data& data, std::string path) : m_data(data), m_path(std::move(path))
{
    using namespace protocol::return_key;
    std::map<std::size_t, MessageBox> byNumber;
    for (const databank::LineEntry& entry : m_data.Entries(m_path)) {
        if (const std::size_t text = numberAfter(entry.Key, MessageText))
            byNumber[text].text = entry.Value;
        if (const std::size_t type = numberAfter(entry.Key, MessageType))
            byNumber[type].style = databank::Data::LeadingNumber(entry.Value);
        if (const std::size_t title = numberAfter(entry.Key, MessageTitle))
            byNumber[title].title = entry.Value;
    }
    for (auto& [number, message] : byNumber)
        m_waiting.push_back(std::move(message));
}

void MessageQueue::send(const MessageBox& message, ReturnDatabank& returnDatabank)
{
    if (m_waiting.empty() && !returnDatabank.messageWaiting()) {
        returnDatabank.writeMessageBox(message);
        return;
    }
    m_waiting.push_back(
        {protocol::onOneLine(message.text), message.style, protocol::onOneLine(message.title)});
    try {
        save();
    } catch (...) {
        m_waiting.pop_back();
        throw;
    }
}

void MessageQueue::deliver(ReturnDatabank& returnDatabank)
{
    if (m_waiting.empty() || returnDatabank.messageWaiting())
        return;
    returnDatabank.writeMessageBox(m_waiting.front());
    m_waiting.pop_front();
    save();
}

void MessageQueue::save()
{
    using namespace protocol::return_key;
    std::vector<std::string> lines;
    std::size_t number = 0;
    for (const MessageBox& message : m_waiting) {
        const std::string n = std::to_string(++number);
        lines.push_back(MessageText + n + "=" + message.text);
        lines.push_back(MessageType + n + "=" + std::to_string(message.style));
        lines.push_back(MessageTitle + n + "=" + message.title);
    }
    m_data.RewriteLines(
        m_path, [](const std::string&) { return false; }, lines);
}

} // namespace engine
