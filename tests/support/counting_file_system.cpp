/*
 * Counts each open under its upper-cased path and then hands the call to the forwarding base, so
 * opensOf() answers for a path written in any letter case.
 */
#include "tests/support/counting_file_system.h"

#include <algorithm>
#include <cctype>

namespace testsupport {

namespace {

std::string upperCased(std::string path)
{
    // Passing each byte as unsigned char keeps bytes above 127 from reaching toupper as negative
    // values; "c:\a.txt" becomes "C:\A.TXT".
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return path;
}

} // namespace

std::unique_ptr<platform::File> CountingFileSystem::open(const std::string& path, platform::OpenMode mode)
{
    // The count is raised before forwarding, so an open that then throws still counts.
    ++m_opens[upperCased(path)];
    return ForwardingFileSystem::open(path, mode);
}

int CountingFileSystem::opensOf(const std::string& path) const
{
    const auto found = m_opens.find(upperCased(path));
    // find rather than operator[] keeps the method const; a path never opened reads as 0.
    return found == m_opens.end() ? 0 : found->second;
}

} // namespace testsupport
