/*
 * Builds the C: drive once per process under a temporary prefix and gives fuzzers access to the
 * files in C:\db regardless of letter case. hostPathOf finds a databank whatever the case of its
 * host name; read and write go through it, so a file the library made under another case is still
 * the one used. leftovers lists every other entry in C:\db and C:\TEMP. FreshData builds a library
 * over the same DriveMap with its own file, clock and environment services.
 */
#include "fuzz/support/fuzz_site.h"

#include <filesystem>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/reference_lines.h"

namespace fs = std::filesystem;

namespace fuzzsupport {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    return upper(a) == upper(b);
}

} // namespace

FuzzSite::FuzzSite() : m_drives(m_prefix.prefix(), platform::HostPathLookups::instance())
{
    testsupport::TempPrefix::writeFile(m_prefix.driveC() + "/FileLoc", "Temporary path=C:\\TEMP\r\n");
    fs::create_directories(m_prefix.driveC() + "/TEMP");
    fs::create_directories(m_prefix.driveC() + "/Prog");
    fs::create_directories(m_prefix.driveC() + "/db");
}

FuzzSite& FuzzSite::instance()
{
    // A function-local static, so the drive is built on first use and shared by every input of the
    // process.
    static FuzzSite site;
    return site;
}

std::string FuzzSite::hostDb(const std::string& name) const
{
    return m_prefix.driveC() + "/db/" + name;
}

std::optional<std::string> FuzzSite::hostPathOf(const std::string& name) const
{
    // Drive paths match regardless of case, so the databank may stand under any case of its name.
    std::optional<std::string> found;
    for (const auto& entry : fs::directory_iterator(m_prefix.driveC() + "/db")) {
        if (!sameName(entry.path().filename().string(), name))
            continue;
        // Two entries differing only in letter case would leave read ambiguous, so they stop the
        // run.
        FUZZ_REQUIRE(!found, "one databank file for " + name);
        found = entry.path().string();
    }
    return found;
}

std::optional<std::string> FuzzSite::read(const std::string& name) const
{
    const auto path = hostPathOf(name);
    if (!path)
        return std::nullopt;
    return testsupport::TempPrefix::readFile(*path);
}

void FuzzSite::write(const std::string& name, const std::string& bytes) const
{
    // With no file under any case, the name is used as given.
    testsupport::TempPrefix::writeFile(hostPathOf(name).value_or(hostDb(name)), bytes);
}

void FuzzSite::reset() const
{
    // remove_all takes folders with their contents too.
    for (const auto& entry : fs::directory_iterator(m_prefix.driveC() + "/db"))
        fs::remove_all(entry.path());
}

std::string FuzzSite::leftovers(const std::string& databank) const
{
    std::string found;
    for (const auto& entry : fs::directory_iterator(m_prefix.driveC() + "/db")) {
        // Compared regardless of case, as hostPathOf does, so the databank itself under any case
        // is not counted.
        if (!sameName(entry.path().filename().string(), databank))
            found += " " + entry.path().string();
    }
    for (const auto& entry : fs::directory_iterator(m_prefix.driveC() + "/TEMP"))
        found += " " + entry.path().string();
    return found;
}

FreshData::FreshData()
    : files(FuzzSite::instance().drives(), hostClock),
      data(platform::Services{FuzzSite::instance().drives(), files, clock, environment, processes})
{
}

} // namespace fuzzsupport
