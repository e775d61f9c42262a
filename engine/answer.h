#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/directory_listing.h"

namespace engine {

// Message-box styles the engine asks MOXDESK to show.
constexpr int StopStyle = 16;
constexpr int InformationStyle = 64;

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
};

// What one request has to say in the return databank: a message box, a listing, both or nothing.
struct Answer
{
    std::optional<MessageBox> messageBox;
    std::optional<Listing> listing;

    bool isEmpty() const { return !messageBox && !listing; }
};

} // namespace engine
