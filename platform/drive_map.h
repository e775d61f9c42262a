#pragma once

#include <map>
#include <string>
#include <vector>

#include "basics/windows_path.h"
#include "platform/path_lookups.h"

namespace platform {

// Windows-style paths over the host file system. A prefix directory holds dosdevices/, one entry
// per drive named by its lower-case letter and a colon ("c:"), each a symbolic link to (or a
// directory serving as) that drive's root. Lookup is case-insensitive: a component that does not
// exist with its exact case is matched against the directory's entries regardless of case.
//
// "\" and "/" both separate components. A path rooted without a drive ("\a") takes the current
// drive; a relative path takes the current directory. Each drive keeps its own current directory,
// as on Windows.
class DriveMap
{
  public:
    // Opens the prefix, creating it when missing with c: -> <prefix>/drive_c and z: -> /. The prefix
    // is MOXDESK's own: one that another user may write is refused (Failure, AccessDenied, saying
    // why), and group and others lose their access to it (see takePrivateDirectory).
    // The current drive and directory start as the Windows form of the working directory, or the root
    // of C: when no drive holds it. Every look-up on the host goes through lookups, which outlive it.
    DriveMap(std::string prefixDirectory, PathLookups& lookups);

    // $MOXDESK_PREFIX, or ~/.moxdesk when unset or empty.
    static std::string defaultPrefix();

    const std::string& prefix() const { return m_prefix; }
    // The look-ups it makes on the host, for what else resolves host paths beside it.
    PathLookups& lookups() const { return m_lookups; }

    // Upper-case letters of the drives the prefix maps, in alphabetical order.
    std::vector<char> drives() const;
    // A drive is ready when its root exists as a directory.
    bool isReady(char drive) const;
    // Host directory of the drive's root; throws Failure(NotReady) for an unmapped or missing root.
    std::string hostRoot(char drive) const;

    // The fully qualified Windows form ("C:\a\b", "C:\" for a root) of a path: drive and current
    // directory filled in, "." and ".." resolved, separators made "\", no trailing "\".
    std::string absolute(const std::string& windowsPath) const;
    // The host path that windowsPath names. Components are matched regardless of case; components
    // that do not exist keep the case given. Throws Failure (NotReady, InvalidArgument).
    std::string toHost(const std::string& windowsPath) const;
    // The Windows form of a host path through the drive whose root is its longest prefix.
    // Throws Failure(NotFound) when no drive holds it.
    std::string toWindows(const std::string& hostPath) const;

    char currentDrive() const { return m_currentDrive; }
    // The current directory of the current drive, "C:\" or "C:\a\b".
    std::string currentDirectory() const;
    // The current directory of drive, in the same form.
    std::string currentDirectoryOf(char drive) const;
    // Makes the directory current (and its drive the current drive). Throws Failure when it is not
    // an existing directory.
    void setCurrentDirectory(const std::string& windowsPath);
    // Makes drive current, with the current directory it had. Throws Failure when it is not ready.
    void setCurrentDrive(char drive);

  private:
    // The drive's entry in dosdevices, whether or not it leads anywhere.
    std::string hostRootPath(char drive) const;
    // absolute() and currentDirectoryOf() as paths.
    basics::WindowsPath absolutePath(const std::string& windowsPath) const;
    basics::WindowsPath currentPathOf(char drive) const;

    PathLookups& m_lookups;
    std::string m_prefix;
    char m_currentDrive = 'C';
    std::map<char, basics::WindowsPath> m_currentDirectories; // drives that have left their root
};

} // namespace platform
