#include "tests/support/temp_prefix.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <utime.h>

#include "tests/support/fake_services.h"

namespace fs = std::filesystem;

namespace testsupport {

TempPrefix::TempPrefix()
{
    std::string pattern = (fs::temp_directory_path() / "moxdesk-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    m_root = pattern;
    fs::create_directories(driveC());
    fs::create_directories(prefix() + "/dosdevices");
    fs::create_directory_symlink(driveC(), prefix() + "/dosdevices/c:");
}

TempPrefix::~TempPrefix()
{
    std::error_code ignored;
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_root, ignored);
}

void TempPrefix::addDrive(char letter, const std::string& hostDirectory, bool missing)
{
    if (!missing)
        fs::create_directories(hostDirectory);
    const std::string link = prefix() + "/dosdevices/" + static_cast<char>(std::tolower(letter)) + ":";
    fs::remove(link);
    fs::create_directory_symlink(hostDirectory, link);
}

void TempPrefix::writeFile(const std::string& hostPath, const std::string& bytes)
{
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + hostPath);
}

std::string TempPrefix::readFile(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + hostPath);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempPrefix::fileExists(const std::string& hostPath)
{
    return fs::exists(fs::symlink_status(hostPath));
}

void setModified(const std::string& hostPath, const platform::DateTime& local)
{
    std::tm parts = calendarOf(local);
    const std::time_t moment = std::mktime(&parts);
    const utimbuf times{moment, moment};
    if (::utime(hostPath.c_str(), &times) != 0)
        throw std::runtime_error("Cannot set the time of " + hostPath);
}

} // namespace testsupport
