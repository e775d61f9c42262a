/*
 * Bounds message texts by shortening their longest words first, and writes the engine's answers
 * through the return databank's writer. MessageQueue holds the message boxes the return databank
 * cannot take yet. send writes at once only when nothing is queued and the window has shown the
 * last box; otherwise it appends the message and saves the queue. A later deliver moves the front
 * message across once the window is free.
 */
#include "engine/return_databank.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "basics/text_bounds.h"
#include "databank/data.h"
#include "databank/text.h"
#include "protocol/return_databank.h"

namespace engine {

namespace {

// A waiting message's number has at most this many digits, so that it always fits an unsigned long.
constexpr std::size_t MaxNumberDigits = 9;

// The number after prefix in key (regardless of case), 0 when key is no numbered prefix key.
std::size_t numberAfter(const std::string& key, const char* prefix)
{
    // Case is ignored, and the key must be longer than the prefix, so at least one character
    // follows the prefix.
    const std::string upperKey = databank::upperCase(key);
    const std::string upperPrefix = databank::upperCase(prefix);
    if (upperKey.size() <= upperPrefix.size() || !upperKey.starts_with(upperPrefix))
        return 0;
    const std::string digits = upperKey.substr(upperPrefix.size());
    // Non-digits, or more digits than MaxNumberDigits, give 0, and so does a number written as 0;
    // callers take 0 as no match. Example: prefix "Text" and key "text12" give 12.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        digits.size() > MaxNumberDigits)
        return 0;
    return std::stoul(digits);
}

// The words of text: runs of bytes other than blanks, each with the blanks before it.
std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    // Each pass takes the blanks before the next word together with the word, so joining the words
    // gives the text back. Example: "a  bc " gives "a", "  bc" and " ".
    while (start < text.size()) {
        const std::size_t wordStart = std::min(text.find_first_not_of(' ', start), text.size());
        const std::size_t end = std::min(text.find(' ', wordStart), text.size());
        words.push_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

} // namespace

std::string boundedMessageText(const std::string& text)
{
    // A word is not shortened below this: its start and file name still tell what it names.
    constexpr std::size_t ShortestWord = 40;
    std::vector<std::string> words = wordsOf(text);
    std::vector<std::size_t> lengths;
    for (const std::string& word : words)
        lengths.push_back(basics::characterCount(word));
    const auto totalWithin = [&](std::size_t cap) {
        std::size_t total = 0;
        for (const std::size_t length : lengths)
            total += std::min(length, cap);
        return total;
    };
    // Texts within the bound, the empty one included, return here, so max_element below always has
    // a word to look at.
    if (totalWithin(SIZE_MAX) <= MaxMessageCharacters)
        return text;
    // The longest words are shortened alike, to the largest length that lets the text fit.
    std::size_t fits = ShortestWord;
    std::size_t tooLong = *std::max_element(lengths.begin(), lengths.end());
    while (tooLong > fits + 1) {
        const std::size_t middle = (fits + tooLong) / 2;
        (totalWithin(middle) <= MaxMessageCharacters ? fits : tooLong) = middle;
    }
    std::string bounded;
    for (std::size_t i = 0; i < words.size(); ++i)
        bounded += lengths[i] > fits ? basics::shortenedInMiddle(words[i], fits) : words[i];
    // This last pass covers a text that is still above the bound after every long word is cut to
    // ShortestWord.
    return basics::shortenedInMiddle(bounded, MaxMessageCharacters);
}

// m_name is initialised first (declaration order), so it copies name before m_writer's initializer
// moves from it.
ReturnDatabank::ReturnDatabank(databank::Data& data, std::string name)
    : m_data(data), m_name(name), m_writer(data, std::move(name))
{
}

void ReturnDatabank::writeMessageBox(const MessageBox& message)
{
    m_writer.writeMessageBox(boundedMessageText(message.text), message.style, message.title);
}

void ReturnDatabank::writeListing(const Listing& listing)
{
    // Each entry is written as it is taken: the listing is held once, as entries.
    m_writer.writeListing(listing.node, listing.directory, [&listing](const auto& take) {
        protocol::ListedEntry shown;
        for (const ListingEntry& entry : listing.entries) {
            shown.name = entry.name;
            shown.isDirectory = entry.isDirectory;
            shown.byteSize = entry.size;
            shown.dateTimeStamp = protocol::dateTimeStamp(entry.modifiedSeconds);
            take(shown);
        }
    });
}

void ReturnDatabank::writeCompare(const protocol::CompareResult& result, const std::string& requestId)
{
    const std::string path = protocol::compareFileBeside(m_name);
    // The file is written before it is announced, so the announcement comes only after a finished
    // write.
    protocol::writeCompareResult(m_data, path, result, requestId);
    m_writer.announceCompare(path);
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
    // A std::map keyed by number puts the messages in number order, whatever their order in the
    // file. A number that lacks some of its keys keeps the MessageBox default for each missing
    // one.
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
    const MessageBox bounded{boundedMessageText(message.text), message.style, message.title};
    if (m_waiting.empty() && !returnDatabank.messageWaiting()) {
        returnDatabank.writeMessageBox(bounded);
        return;
    }
    // Queued text and title are put on one line, because save writes each as a single key=value
    // line.
    m_waiting.push_back(
        {protocol::onOneLine(bounded.text), bounded.style, protocol::onOneLine(bounded.title)});
    try {
        save();
    } catch (...) {
        // The message is taken back off, so the queue in memory still matches the file.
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
    // If this save throws, the message has already been written and dropped here, while the file
    // still lists it.
    save();
}

void MessageQueue::save()
{
    using namespace protocol::return_key;
    std::vector<std::string> lines;
    // Numbers restart at 1 on each save, so the file lists 1..n in queue order with no gaps.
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
