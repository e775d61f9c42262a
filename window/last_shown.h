#pragma once

#include <string>

#include "window/file_table_model.h"

namespace databank {
class Data;
}

namespace window {

// What the window showed when it was last closed, kept beside its size and place (MOXDESK.DAT, see
// window_size.h) so that the next start opens there. An empty text is nothing kept.
struct LastShown
{
    std::string node;            // the node of the remote listing on show
    std::string remoteDirectory; // the directory of that listing
    std::string localDirectory;  // the local folder on show
    FileOrder localOrder;        // the order of the local file list
    FileOrder remoteOrder;       // the order of the remote file list
};

// An order as the databank keeps it ("Size Down"; empty for the order on arrival), and back: a text
// that names no order gives the order on arrival.
std::string orderText(const FileOrder& order);
FileOrder orderOfText(const std::string& text);

// What the databank keeps. Throws platform::Failure.
LastShown readLastShown(databank::Data& data, const std::string& databank);
// Keeps shown in the databank; a part left empty keeps what was kept for it before, so that a run
// that never showed a remote listing does not forget the last one shown. Throws platform::Failure.
void keepLastShown(databank::Data& data, const std::string& databank, const LastShown& shown);

} // namespace window
