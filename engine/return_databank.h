#pragma once

#include <string>
#include <vector>

#include "engine/answer.h"

namespace databank {
class Data;
}

namespace engine {

// The return databank as the engine writes it. Besides the keys MOXDESK reads, the engine keeps
// "CurrentNode", the node of the listing it wrote last, so that a request without a node (as
// "Lower" sends) and the listing after a change are answered for the right node, across restarts.
class ReturnDatabank
{
  public:
    ReturnDatabank(databank::Data& data, std::string name);

    // Writes the message box (its four keys through Set, "MSGBOX" last), then the listing.
    void write(const Answer& answer);

    // The node and directory of the listing written last; empty when none was.
    std::string shownNode();
    std::string shownDirectory();

    // Whether a line belongs to a listing (and goes when the next listing is written): the keys
    // "CurrentNode", "CurrentDir", "New" and the numbered entry keys; blank lines go too.
    static bool isListingLine(const std::string& line);
    // The lines of a listing answer: "CurrentNode", "CurrentDir", the numbered entries and, last,
    // "New" = "Yes".
    static std::vector<std::string> listingLines(const Listing& listing);

  private:
    void writeListing(const Listing& listing);
    void writeMessageBox(const MessageBox& box);

    databank::Data& m_data;
    std::string m_name;
};

} // namespace engine
