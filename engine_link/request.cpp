/*
 * Writes engine requests, running each databank step either bare or with failures caught, and
 * launches the listing command.
 */
#include "engine_link/request.h"

#include "databank/data.h"
#include "protocol/location.h"

namespace engine_link {

WrittenRequest writeRequest(databank::Data& data, const protocol::Request& request, Guarding guarding)
{
    WrittenRequest written;
    written.name = protocol::writeRequest(data, request, [&](const std::function<void()>& step) {
        // Unguarded, a failure leaves the step callback and ends protocol::writeRequest.
        if (guarding == Guarding::Unguarded) {
            step();
            return;
        }
        try {
            step();
        } catch (const platform::Failure& failure) {
            // Only the first failure's text is kept; later failures are swallowed while the
            // remaining steps still run.
            if (written.failure.empty())
                written.failure = failure.what();
        }
    });
    return written;
}

void startListingCommand(databank::Data& data, const std::string& directory)
{
    const std::string command = protocol::listingCommand(data);
    // An empty command starts nothing.
    if (!command.empty())
        data.services().processes.start(command, directory);
}

} // namespace engine_link
