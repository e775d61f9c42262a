#pragma once

#include <string>
#include <vector>

#include "tests/support/window_fixture.h"

namespace windowtest {

// One file of a remote listing as the engine reports it; an empty size or stamp is left out.
struct RemoteFile
{
    std::string name;
    std::string size;
    std::string stamp;
};

// A request file as the window writes it: its entries in the order given, each line ended by CR LF.
std::string requestText(const Entries& entries);

// A started window on node-a of a cluster ("Desk One" is the local node) whose poll timer only the
// test ticks, with the local lists on C:\work and the engine's requests taken by the test.
class ListingTest : public WindowTest
{
  protected:
    ListingTest();

    // Starts the window and drops the request of its first node pick.
    void start();
    // Shows a remote listing of directory as the engine reports it, through one poll tick: its
    // folders, then its files.
    void showListing(const std::string& directory, const std::vector<RemoteFile>& files,
                     const std::vector<std::string>& folders = {});
    // One tick of the poll timer, which the test alone ticks.
    void tick();
    // A mouse click on the remote file of exactly that name (bytes, not the text shown).
    void clickRemoteFile(const std::string& name);
    void click(const char* button);
    // Sets the text of a text box (LFilename, RFilename) as the user types it.
    void type(const char* box, const std::string& text);
    // The requests written since the last call, in the order of their numbers; taken away as the
    // engine takes them.
    std::vector<std::string> takeRequests();
};

} // namespace windowtest
