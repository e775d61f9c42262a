#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace platform {

// What keeps a file from being handed to another program as one of this user's own small files.
enum class HandedFileProblem {
    None,
    Unreadable,       // missing, or this process may not read it
    NotRegularFile,   // a directory, FIFO, device or socket
    TooLarge,         // longer than the most allowed
    NotOwnedByUser,   // another user owns it
    WritableByOthers, // its group or every user may write it
};

struct HandedFileLook
{
    HandedFileProblem problem = HandedFileProblem::None;
    FileStat stat; // when there is no problem
};

// A look at the file at hostPath (links followed) that another program is to be handed by its host
// path: it must be a regular file of at most maxLength bytes that this process's user owns and may
// read, and that no other user may write. Its type is looked at before it is opened, and the open
// does not wait, so neither a FIFO nor a device ever blocks the look or is read. For the key and
// known-hosts files that the link to remote machines hands to its transport; as that link, this is
// built for POSIX hosts only so far.
HandedFileLook lookAtHandedFile(const std::string& hostPath, std::uint64_t maxLength);

} // namespace platform
