#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "protocol/return_databank.h"

namespace databank {
class Data;
}

namespace protocol {

// A reading of the listing in the return databank that goes a part at a time, so that the entries
// read first can be shown while the rest of a long listing is still read. Its version grows as the
// reading goes and is finished when the file ends; it stays one file's lines however the engine
// replaces the databank meanwhile, since the file is held open from the start.
class ListingReading
{
  public:
    // Opens the databank name; one that does not exist reads as an empty listing. Throws
    // platform::Failure when it cannot be opened.
    ListingReading(databank::Data& data, const std::string& name);

    // Reads up to lines more lines into the version, finishing it when the file ends. Throws
    // platform::Failure when the reading fails; the version then stays as it was read so far.
    void readMore(std::size_t lines);
    // Whether the file has been read to its end.
    bool ended() const { return m_ended; }
    // The version as far as it has been read.
    const std::shared_ptr<ListingVersion>& version() const { return m_version; }

  private:
    void finish();

    databank::Data& m_data;
    std::string m_name;
    std::shared_ptr<ListingVersion> m_version = std::make_shared<ListingVersion>();
    std::shared_ptr<platform::File> m_file;
    std::optional<platform::FileStat> m_before; // the file's metadata before the reading, times settled
    bool m_ended = false;
};

} // namespace protocol
