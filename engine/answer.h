#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/directory_listing.h"
#include "protocol/compare_rows.h"
#include "protocol/request_states.h"

namespace engine {

// Message-box styles the engine asks MOXDESK to show: only how a message looks, never what became
// of the request (that is Answer::outcome).
constexpr int StopStyle = 16;
constexpr int InformationStyle = 64;

// What became of a request: carried out, failed in the carrying out, or refused unread or unparsed
// (set aside in the rejected folder, no answer written).
enum class Outcome { Done, Failed, Refused };

struct MessageBox
{
    std::string text;
    int style = StopStyle;
    std::string title;
};

struct Listing
{
    std::string node;
    std::string directory; // "C:" or "C:\a\b"
    std::vector<ListingEntry> entries;
    std::size_t leftOut = 0;   // entries left out for their names, for the engine's log
    std::size_t longNames = 0; // entries left out for names over protocol::MaxNameBytes, logged too
};

// What a job over several files or whole folders came to, file by file, for the request's state.
using JobSummary = protocol::JobOutcome;

// What one request has to say in the return databank: a message box, a listing, both or nothing,
// or a compare of two folders; and how it ended.
struct Answer
{
    Outcome outcome = Outcome::Done;
    std::optional<MessageBox> messageBox;
    // Shared by the copies of an answer (the request book keeps one until it is written), so that a
    // large listing is held once.
    std::shared_ptr<const Listing> listing;
    // For a job over several files: what it came to.
    std::optional<JobSummary> summary;
    // For a compare of two folders: its rows, written into the compare databank; shared as a listing is.
    std::shared_ptr<const protocol::CompareResult> compare;
    std::string compareRequestId; // the request's id in the states databank, written with the compare

    bool isEmpty() const { return !messageBox && !listing && !compare; }
};

} // namespace engine
