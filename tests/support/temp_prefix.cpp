/*
 * Builds a throwaway prefix tree for one test and removes it again. The constructor claims a fresh
 * temporary folder, makes prefix/drive_c, and on hosts other than Windows links dosdevices/c: to
 * it. addDrive and addFolderDrive map further letters, as links under dosdevices, or on Windows
 * hosts as drive_x entries of the prefix. The static helpers write, read and test host files byte
 * for byte, and setModified turns a local date into seconds for setModifiedAt.
 */
#include "tests/support/temp_prefix.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "tests/support/fake_services.h"

namespace fs = std::filesystem;

namespace testsupport {

TempPrefix::TempPrefix()
{
    // A name nobody holds yet: creating the folder fails for one that exists.
    std::random_device seed;
    std::mt19937_64 random(seed());
    // The loop ends once a folder is claimed; attempt 0 through 100 may fail, so the 101st taken
    // or failed name throws. Each name is moxdesk-test- plus a number below 100000000.
    for (int attempt = 0; m_root.empty(); ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("moxdesk-test-" + std::to_string(random() % 100000000));
        if (fs::create_directory(candidate))
            m_root = candidate.generic_string();
        else if (attempt == 100)
            throw std::runtime_error("cannot make a temporary folder");
    }
    fs::create_directories(driveC());
    if (!windowsHost) {
        fs::create_directories(prefix() + "/dosdevices");
        // The c: entry points at drive_c itself, so a path through dosdevices reaches the same
        // files as driveC().
        fs::create_directory_symlink(driveC(), prefix() + "/dosdevices/c:");
    }
}

TempPrefix::~TempPrefix()
{
    std::error_code ignored;
    // Gives the owner full rights on the root again so that a root left read-only can still be
    // emptied; both calls report errors through the error_code, so destruction never throws.
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_root, ignored);
}

void TempPrefix::addDrive(char letter, const std::string& hostDirectory, bool missing)
{
    if (!missing)
        fs::create_directories(hostDirectory);
    // Lowering the letter makes 'D' and 'd' map to the same entry, drive_d or d:.
    const char drive = static_cast<char>(std::tolower(letter));
    // Where drives are the system's, a prefix serves each as a folder drive_x of its own.
    const std::string link =
        windowsHost ? prefix() + "/drive_" + drive : prefix() + "/dosdevices/" + drive + ":";
    // Clears any former entry so a letter can be mapped again; a missing entry is no error here.
    fs::remove(link);
    if (windowsHost && missing) {
        // Where drives are folders of the prefix, a drive whose root is gone is an entry that is no folder.
        writeFile(link, "");
        return;
    }
    // When the link cannot be made, the mapping fails with an exception that names the letter as
    // given.
    if (!makeLink(hostDirectory, link, true))
        throw std::runtime_error(std::string("Cannot map drive ") + letter + ": " + NoLinks);
}

std::string TempPrefix::addFolderDrive(char letter)
{
    const char drive = static_cast<char>(std::tolower(letter));
    if (windowsHost) {
        const std::string folder = prefix() + "/drive_" + drive;
        fs::create_directories(folder);
        return folder;
    }
    // On other hosts the folder sits beside the prefix in the root, e.g. root/d for 'D', and is
    // then linked as dosdevices/d:.
    const std::string folder = m_root + "/" + drive;
    addDrive(letter, folder);
    return folder;
}

void TempPrefix::writeFile(const std::string& hostPath, const std::string& bytes)
{
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The stream does not throw, so a failed open or write only shows in its state, checked after
    // writing.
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
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // existing.
    return fs::exists(fs::symlink_status(hostPath));
}

void setModified(const std::string& hostPath, const basics::DateTime& local)
{
    std::tm parts = calendarOf(local);
    // mktime reads the fields as local time, which makes the stored time match the given
    // wall-clock time on this host.
    setModifiedAt(hostPath, static_cast<std::int64_t>(std::mktime(&parts)));
}

} // namespace testsupport
