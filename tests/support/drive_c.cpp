/*
 * Maps each path below drive C: onto the host through hostC() and leaves the byte work to
 * TempPrefix's file helpers.
 */
#include "tests/support/drive_c.h"

namespace testsupport {

void DriveC::write(const std::string& relative, const std::string& bytes) const
{
    TempPrefix::writeFile(hostC(relative), bytes);
}

std::string DriveC::read(const std::string& relative) const
{
    return TempPrefix::readFile(hostC(relative));
}

bool DriveC::exists(const std::string& relative) const
{
    return TempPrefix::fileExists(hostC(relative));
}

void DriveC::writeDatabank(const std::string& relative, const Entries& entries) const
{
    std::string bytes;
    // Keys and values go in unescaped: {{"a","1"},{"b","2"}} gives "a=1\r\nb=2\r\n", and an empty
    // list writes an empty file.
    for (const auto& [key, value] : entries)
        bytes += key + "=" + value + "\r\n";
    write(relative, bytes);
}

} // namespace testsupport
