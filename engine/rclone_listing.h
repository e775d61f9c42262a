#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/directory_listing.h"

namespace engine {

// The text of an operations/list answer was no JSON, or ended before its end.
class ListingAnswerUnreadable : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// The entries of rclone's operations/list answer ({"list": [{"Name": …, "IsDir": …, "Size": …,
// "ModTime": …}, …]}), read as the text streams past without a JSON tree of the answer: each item's
// name from its nameKey ("Name", or "Path" for a listing of a tree), every other key and anything
// nested inside an item skipped. An item that is no object or has no name gives no entry; a
// directory's size, a negative size and a time that is no RFC 3339 time read as 0. Names are taken
// as they stand (lost names are the caller's). Throws ListingAnswerUnreadable, naming where, when
// the text is no JSON or is cut short.
std::vector<ListingEntry> readListingAnswer(std::istream& text, const std::string& nameKey);

} // namespace engine
