#pragma once

#include <string>

#include "engine/answer.h"
#include "protocol/return_databank.h"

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

    // Writes the message box, then the listing.
    void write(const Answer& answer);

    // The node and directory of the listing written last; empty when none was.
    std::string shownNode();
    std::string shownDirectory();

  private:
    protocol::ReturnWriter m_writer;
};

} // namespace engine
