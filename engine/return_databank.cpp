#include "engine/return_databank.h"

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

} // namespace

ReturnDatabank::ReturnDatabank(databank::Data& data, std::string name) : m_writer(data, std::move(name)) {}

void ReturnDatabank::write(const Answer& answer)
{
    if (answer.messageBox)
        m_writer.writeMessageBox(answer.messageBox->text, answer.messageBox->style, answer.messageBox->title);
    if (answer.listing)
        m_writer.writeListing(listingAnswer(*answer.listing));
}

std::string ReturnDatabank::shownNode()
{
    return m_writer.shownNode();
}

std::string ReturnDatabank::shownDirectory()
{
    return m_writer.shownDirectory();
}

} // namespace engine
