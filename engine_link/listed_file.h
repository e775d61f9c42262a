#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace databank {
class Data;
}

namespace protocol {
class ListingVersion;
}

namespace engine_link {

// What the listing on show says of one file, as the window's Properties and Compare read it: the
// version of the return databank that the lists were filled from (ReturnPoller::listingOnShow),
// not the databank as it stands, which may already hold the engine's answer to a newer request.
// Each look-up is a guarded step of its own: one that fails is skipped.

// The serial of the listed file named name (0 when the listing holds none); nothing when no listing
// is on show or the lookup failed.
std::optional<std::int32_t> listedFileSerial(const protocol::ListingVersion* shown, const std::string& name);

struct ListedFileDetails
{
    std::string byteSize;      // empty when unknown or unreadable
    std::string dateTimeStamp; // "DD.MM.YYYY HH:MM:SS"; empty when unknown or unreadable
};

// The size and the stamp of the entry with serial; without a serial the unnumbered keys are read,
// which no listing holds. Both empty when no listing is on show.
ListedFileDetails listedFileDetails(const protocol::ListingVersion* shown,
                                    std::optional<std::int32_t> serial);

// Marks the listing in the return databank as not on show, so that the next poll tick shows it.
// Throws platform::Failure when the write fails.
void markListingUnseen(databank::Data& data, const std::string& returnFile);

} // namespace engine_link
