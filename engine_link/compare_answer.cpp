#include "engine_link/compare_answer.h"

#include "databank/data.h"
#include "protocol/return_databank.h"

namespace engine_link {

std::optional<CompareAnswer> takeCompareAnswer(databank::Data& data, const std::string& returnFile)
{
    if (!protocol::isYes(data.Query(returnFile, protocol::return_key::CompareNew)))
        return std::nullopt;
    CompareAnswer answer;
    answer.file = data.Query(returnFile, protocol::return_key::CompareFile);
    if (!answer.file.empty())
        answer.result = protocol::readCompareResult(data, answer.file);
    // Set only after the reading: a window that fails to read it takes it again at the next tick.
    data.Set(returnFile, protocol::return_key::CompareNew, protocol::No);
    return answer;
}

} // namespace engine_link
