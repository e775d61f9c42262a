/*
 * Finds one file's serial and its size and stamp in the listing version on show, and clears the
 * return databank's shown mark.
 */
#include "engine_link/listed_file.h"

#include "engine_link/guarding.h"
#include "protocol/return_databank.h"

namespace engine_link {

std::optional<std::int32_t> listedFileSerial(const protocol::ListingVersion* shown, const std::string& name)
{
    if (shown == nullptr)
        return std::nullopt;
    return guardedRead([&] { return shown->serialOf(name); });
}

ListedFileDetails listedFileDetails(const protocol::ListingVersion* shown, std::optional<std::int32_t> serial)
{
    ListedFileDetails details;
    if (shown == nullptr)
        return details;
    // The serial is appended in decimal to each base key, so serial 7 reads ByteSize followed by
    // "7".
    const std::string number = serial ? std::to_string(*serial) : "";
    // A failed size read leaves byteSize empty, and the stamp is still read on its own.
    guarded([&] { details.byteSize = shown->value(protocol::return_key::ByteSize + number); });
    guarded([&] { details.dateTimeStamp = shown->value(protocol::return_key::DateTimeStamp + number); });
    return details;
}

void markListingUnseen(databank::Data& data, const std::string& returnFile)
{
    protocol::ReturnReader(data, returnFile).setListingShown(false);
}

} // namespace engine_link
