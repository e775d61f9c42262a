#pragma once

#include <string>
#include <vector>

#include "tests/support/window_fixture.h"
#include "window/controls.h"
#include "window/list_controls.h"

namespace windowtest {

// The window shown, not loaded, for tests of the Local pane, with its controls by name and the
// user's ways of driving them. The tests make their files before start().
class LocalPaneFixture : public WindowTest
{
  protected:
    // How long a click waits for the copies it started: a bound for a test that fails, no measure.
    static constexpr int CopiesPatienceMs = 60000;
    using Names = std::vector<std::string>;

    void start();

    window::FileListBox* fileList() const { return control<window::FileListBox>("LFileList"); }
    window::DirListBox* dirList() const { return control<window::DirListBox>("LDirList"); }
    window::TextBox* lFilename() const { return control<window::TextBox>("LFilename"); }

    // The names the file list shows, as shown.
    Names listed() const;
    // Clicks the entry of exactly these bytes (two names that are not valid text may look the same),
    // scrolled into view first.
    void clickFile(const std::string& name);
    // Opens the directory tree's entry of that name, scrolled into view first, by a double click.
    void openDirectory(const std::string& name);

    // Picks each file of names in C:\work in turn and deletes it, answering Yes: each goes, and the
    // names after it stay (a name read as a pattern, or trimmed, would take others with it).
    void deleteEachAlone(const Names& names);

    void type(const std::string& text);
    std::string typed() const;
    // Clicks the button and, for a copy it starts, waits for the copy's end.
    void click(const char* button);

    bool onDisk(const std::string& relative) const;
};

} // namespace windowtest
