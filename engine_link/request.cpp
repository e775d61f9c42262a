#include "engine_link/request.h"

namespace engine_link {

std::string writeRequest(databank::Data& data, const protocol::Request& request, Guarding guarding)
{
    return protocol::writeRequest(data, request,
                                  [guarding](const std::function<void()>& step) { runStep(guarding, step); });
}

} // namespace engine_link
