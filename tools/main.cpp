/*
 * Runs the databank tool on the command line without the program's name, using the host platform's
 * services.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/services.h"
#include "tools/run_tool.h"

int main(int argc, char** argv)
{
    // Building HostPlatform is inside the try, so an exception from it also ends with a message
    // and status 1.
    try {
        platform::HostPlatform host;
        return tools::runTool(std::vector<std::string>(argv + 1, argv + argc), host.services(), std::cout,
                              std::cerr);
    } catch (const std::exception& failure) {
        std::cerr << "databank: " << failure.what() << "\n";
        return 1;
    }
}
