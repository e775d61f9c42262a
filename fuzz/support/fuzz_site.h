#pragma once

#include <optional>
#include <string>

#include "databank/data.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"
#include "tests/support/temp_prefix.h"

namespace fuzzsupport {

// The drive C: that a fuzzer's databanks live on, made once per process in the temporary folder
// ($TMPDIR; fuzz/run.sh points it at a memory file system). C:\FileLoc names C:\TEMP for swap
// files; databanks go into C:\db, which reset() empties between inputs.
class FuzzSite
{
  public:
    FuzzSite();

    static FuzzSite& instance();

    platform::DriveMap& drives() { return m_drives; }
    // The bytes of the file in C:\db named name regardless of case, or nothing when none stands there.
    std::optional<std::string> read(const std::string& name) const;
    // Writes the file in C:\db named name regardless of case, or makes it.
    void write(const std::string& name, const std::string& bytes) const;
    // Removes everything from C:\db.
    void reset() const;
    // Entries in C:\db besides the databanks named, and files left in C:\TEMP: what no finished
    // operation may leave behind (swap files, half-written new files). The empty text when none.
    std::string leftovers(const std::string& databank) const;

  private:
    std::string hostDb(const std::string& name) const;
    // The host path of the file in C:\db named name regardless of case.
    std::optional<std::string> hostPathOf(const std::string& name) const;

    testsupport::TempPrefix m_prefix;
    platform::DriveMap m_drives;
};

// A fresh library over the site, as a program starts it: its state (memo, caches) begins empty.
struct FreshData
{
    FreshData();

    platform::SystemClock hostClock; // file times settle by the host's clock
    platform::HostFileSystem files;
    testsupport::FakeClock clock;
    testsupport::FakeEnvironment environment;
    platform::HostProcessStarter processes{FuzzSite::instance().drives()};
    databank::Data data;
};

} // namespace fuzzsupport
