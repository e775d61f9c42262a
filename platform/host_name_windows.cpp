#include "platform/host_calls_windows.h"
#include "platform/host_name.h"

namespace platform {

std::string hostName()
{
    // The DNS host name, as gethostname() gives it on POSIX, rather than the NetBIOS name in capitals.
    wchar_t name[256] = {};
    DWORD length = sizeof name / sizeof name[0];
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length) || length == 0)
        return "localhost";
    return utf8Text(std::wstring_view(name, length));
}

} // namespace platform
