#pragma once

#include <string>

#include "platform/clock.h"
#include "tests/support/host_helpers.h"

namespace testsupport {

// A prefix directory of its own for one test, in a fresh temporary folder that is removed again.
// drive_c and the dosdevices entry c: exist; addDrive() maps more. Nothing touches the home
// directory.
class TempPrefix
{
  public:
    TempPrefix();
    ~TempPrefix();
    TempPrefix(const TempPrefix&) = delete;
    TempPrefix& operator=(const TempPrefix&) = delete;

    // The temporary folder holding everything.
    const std::string& root() const { return m_root; }
    // The prefix directory (root()/prefix).
    std::string prefix() const { return m_root + "/prefix"; }
    // Host directory of drive C:.
    std::string driveC() const { return prefix() + "/drive_c"; }
    // Maps drive letter (upper case) to hostDirectory, creating the directory unless missing is true.
    // Drives are links: where linksAvailable() is false this throws, except for a missing drive.
    void addDrive(char letter, const std::string& hostDirectory, bool missing = false);
    // Maps drive letter (upper case) to a new empty folder of its own and gives the folder's host path.
    // Where a prefix serves drives as its folders drive_x, that folder is the drive, so no link is needed.
    std::string addFolderDrive(char letter);

    // Writes bytes to a host file, making its directories.
    static void writeFile(const std::string& hostPath, const std::string& bytes);
    static std::string readFile(const std::string& hostPath);
    static bool fileExists(const std::string& hostPath);

  private:
    std::string m_root;
};

// Sets a host file's last-modified time to a local wall-clock date and time.
void setModified(const std::string& hostPath, const basics::DateTime& local);

} // namespace testsupport
