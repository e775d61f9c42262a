#pragma once

#include <optional>
#include <string>

#include "platform/file_system.h"
#include "tools/command.h"

namespace tools {

// A databank as the user named it and as the library resolves that name.
struct NamedDatabank
{
    // As typed: a databank name, or a host path (beginning with /, ./ or ../).
    std::string given;
    // The file path the library resolves the name to.
    std::string path;
    // Given as a host path: the folder is named in that form too.
    bool hostForm = false;
};

// What keeps a subcommand that uses the databank as use says from going ahead, in words that follow
// the databank's name ("does not exist", "is a folder", "cannot be written: the folder C:\x does not
// exist", or why the path cannot be looked at); nothing when it may go ahead. Only looks.
std::optional<std::string> placeProblem(platform::FileSystem& files, const NamedDatabank& databank,
                                        NameUse use);

} // namespace tools
