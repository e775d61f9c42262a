#include "window/last_shown.h"

#include "databank/data.h"

namespace window {

namespace {

// Beside the key "Window" of the window's size and place.
constexpr const char* NodeKey = "Last Node";
constexpr const char* RemoteDirectoryKey = "Last Remote Dir";
constexpr const char* LocalDirectoryKey = "Last Local Dir";

} // namespace

LastShown readLastShown(databank::Data& data, const std::string& databank)
{
    return {data.Query(databank, NodeKey), data.Query(databank, RemoteDirectoryKey),
            data.Query(databank, LocalDirectoryKey)};
}

void keepLastShown(databank::Data& data, const std::string& databank, const LastShown& shown)
{
    // The node and its directory go together: one without the other would open a directory of
    // another node.
    if (!shown.node.empty() && !shown.remoteDirectory.empty()) {
        data.Set(databank, NodeKey, shown.node);
        data.Set(databank, RemoteDirectoryKey, shown.remoteDirectory);
    }
    if (!shown.localDirectory.empty())
        data.Set(databank, LocalDirectoryKey, shown.localDirectory);
}

} // namespace window
