#include "protocol/listing_reading.h"

#include <utility>

#include "databank/data.h"
#include "platform/failure.h"

namespace protocol {

ListingReading::ListingReading(databank::Data& data, const std::string& name) : m_data(data), m_name(name)
{
    // Times settled before the reading make the metadata a fingerprint of what was read, provided
    // the file stayed the same one throughout (it may be replaced between the look and the opening).
    auto& files = m_data.services().files;
    m_before = databankStat(m_data, m_name);
    if (m_before && !files.timesSettled(*m_before))
        m_before.reset();
    const std::string path = m_data.ResolvePath(m_name);
    if (!databank::Data::namesNoFile(path) && files.exists(path))
        m_file = platform::absentIfNotFound([&] { return files.open(path, platform::OpenMode::Read); });
    if (m_file)
        // Held for as long as the version may need it, it keeps no file number from the databank's
        // own readings and writes, whose traces name theirs.
        m_file->giveBackNumber();
    else
        finish();
}

void ListingReading::readMore(std::size_t lines)
{
    if (m_ended)
        return;
    std::string line;
    for (std::size_t read = 0; read < lines; ++read) {
        if (!m_file->readLine(line)) {
            finish();
            return;
        }
        m_version->add(std::move(line));
    }
}

void ListingReading::finish()
{
    m_ended = true;
    if (m_before && databankStat(m_data, m_name) != m_before)
        m_before.reset();
    m_version->finish(std::move(m_before), std::move(m_file));
}

} // namespace protocol
