/*
 * Start-up steps for the window: prepareFirstStart makes the default location and, only when one
 * was made, moves the current directory to the user's home directory. refuseSharedPlaces checks
 * the location's input directory against folders that other users may write.
 */
#include "window/first_start.h"

#include "databank/data.h"
#include "platform/failure.h"
#include "platform/host_name.h"
#include "platform/user_directories.h"
#include "protocol/default_location.h"
#include "protocol/engine_files.h"
#include "protocol/location.h"

namespace window {

void prepareFirstStart(platform::Services services)
{
    // A false result leaves the current directory untouched.
    if (!protocol::makeDefaultLocation(services.files, services.clock, platform::hostName()))
        return;
    try {
        services.drives.setCurrentDirectory(
            platform::userHomeDirectory(services.environment, services.drives));
    } catch (const platform::Failure&) {
        // Without a home directory the local pane stays where the program was started.
    }
}

void refuseSharedPlaces(databank::Data& data)
{
    const std::string input = protocol::inputDirectory(data);
    // No input directory: nothing is checked here.
    if (!input.empty())
        protocol::refuseSharedEngineFolders(data.services().drives, input);
}

} // namespace window
