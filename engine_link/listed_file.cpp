#include "engine_link/listed_file.h"

#include "engine_link/guarding.h"
#include "protocol/return_databank.h"

namespace engine_link {

std::optional<std::int32_t> listedFileSerial(databank::Data& data, const std::string& returnFile,
                                             const std::string& name)
{
    protocol::ReturnReader answers(data, returnFile);
    return guardedRead([&] { return answers.serialOf(name); });
}

ListedFileDetails listedFileDetails(databank::Data& data, const std::string& returnFile,
                                    std::optional<std::int32_t> serial)
{
    protocol::ReturnReader answers(data, returnFile);
    const std::string number = serial ? std::to_string(*serial) : "";
    ListedFileDetails details;
    guarded([&] { details.byteSize = answers.byteSize(number); });
    guarded([&] { details.dateTimeStamp = answers.dateTimeStamp(number); });
    return details;
}

void markListingUnseen(databank::Data& data, const std::string& returnFile)
{
    protocol::ReturnReader(data, returnFile).setListingShown(false);
}

} // namespace engine_link
