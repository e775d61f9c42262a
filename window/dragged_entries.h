#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace platform {
class DriveMap;
}

namespace window {

// Which pane a drag leaves or a drop lands on.
enum class PaneSide { Local, Remote };

// Entries dragged out of a pane: their full paths as requests name them (Windows-style paths; a
// remote one on node), in the order they were selected.
struct DraggedEntries
{
    PaneSide from = PaneSide::Local;
    std::string node; // the node the remote pane showed; empty for local entries
    std::vector<std::string> paths;
};

// Our own type of drag data: it carries the node and every byte of each path, which a list of URLs
// could not (a remote path has no URL a desktop could open).
inline constexpr const char* DraggedEntriesType = "application/x-moxdesk-entries";

// The drag data for entries. Local entries also go out as text/uri-list, each path translated to
// the host's path through drives, so that the desktop's file manager can take them; an entry no
// drive holds is left out of that list only.
std::unique_ptr<QMimeData> dragDataFor(const DraggedEntries& entries,
                                       const platform::DriveMap* drives = nullptr);

// The entries our own type carries; nothing when the data holds none or cannot be read whole.
std::optional<DraggedEntries> draggedEntriesIn(const QMimeData& data);

// What a drop asks of the pane it lands on.
struct DropRequest
{
    enum class Kind {
        Refused,  // nothing to do with this data here
        Upload,   // local paths into the remote folder on show
        Download, // remote paths on node into the local folder on show
        CopyHere, // local paths into the local folder on show
    };
    Kind kind = Kind::Refused;
    bool move = false; // Shift held: the sources go once copied
    std::string node;  // Download: the node the paths lie on
    std::vector<std::string> paths;
    // Refused: why, for the user; empty when the data is simply not ours to take (plain text).
    std::string refusal;
};

// What dropping data on the pane at side means. Our own type from the other pane copies across
// (moves with Shift); dropped on the pane it came from it does nothing. Files from the desktop
// (text/uri-list, local files only) upload into the remote pane and are copied into the local one;
// a file no drive holds refuses the whole drop, saying which. Any other data is refused.
DropRequest dropRequestFor(PaneSide side, const QMimeData& data, bool shiftHeld,
                           const platform::DriveMap& drives);

} // namespace window
