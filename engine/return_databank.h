#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "engine/answer.h"
#include "protocol/compare_rows.h"
#include "protocol/return_databank.h"

namespace databank {
class Data;
}

namespace engine {

// A message text the engine writes holds at most this many characters, whatever the paths a request
// names; the window shows texts of that size at once.
constexpr std::size_t MaxMessageCharacters = 1024;

// text within MaxMessageCharacters. Its longest words (the paths it names) are shortened in their
// middle first, keeping their start and their file name, so that the message still says what failed
// and where; only a text still too long is then shortened in its middle as a whole.
std::string boundedMessageText(const std::string& text);

// The return databank as the engine writes it. Besides the keys MOXDESK reads, the engine keeps
// "CurrentNode", the node of the listing it wrote last, so that a request without a node (as
// "Lower" sends) and the listing after a change are answered for the right node, across restarts.
class ReturnDatabank
{
  public:
    ReturnDatabank(databank::Data& data, std::string name);

    // Writes the message, its text bounded by boundedMessageText.
    void writeMessageBox(const MessageBox& message);
    void writeListing(const Listing& listing);
    // Writes the compare databank beside this one (protocol::CompareFileName) whole, then names it
    // here with "CompareNew" = "Yes". requestId: the request's id in the states databank, or empty.
    void writeCompare(const protocol::CompareResult& result, const std::string& requestId);
    // Whether the window has yet to show the message box written last.
    bool messageWaiting();

    // The node and directory of the listing written last; empty when none was.
    std::string shownNode();
    std::string shownDirectory();

  private:
    databank::Data& m_data;
    std::string m_name;
    protocol::ReturnWriter m_writer;
};

// The message boxes that wait for the window: the return databank holds one box at a time, so a
// message written while the last one is still on show would replace it unseen. They are kept in
// order in a databank of the engine's own ("MSGBOX_Text"n, "MSGBOX_Type"n, "MSGBOX_Title"n), so
// that they survive a restart.
class MessageQueue
{
  public:
    // Reads the messages left waiting in the databank path.
    MessageQueue(databank::Data& data, std::string path);

    // Writes message (its text bounded by boundedMessageText) when none waits before it and the
    // window has shown the last one, else keeps it last in line (in the databank when this returns). Throws
    // platform::Failure when it could do neither; the message is then not kept.
    void send(const MessageBox& message, ReturnDatabank& returnDatabank);
    // Writes the first waiting message when the window has shown the one before, and forgets it.
    // Throws platform::Failure when either databank cannot be written; a message written but not
    // forgotten on disk is shown again after a restart.
    void deliver(ReturnDatabank& returnDatabank);
    bool empty() const { return m_waiting.empty(); }

  private:
    void save();

    databank::Data& m_data;
    std::string m_path;
    std::deque<MessageBox> m_waiting;
};

} // namespace engine
