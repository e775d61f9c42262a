#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/windows_path.h"

namespace platform {

// The host look-ups that path resolution makes (DriveMap's only calls to the host), in one small
// table so that a test can fail any of them, as it fails the file operations. Paths are host paths.
class PathLookups
{
  public:
    enum class EntryKind { Missing, Directory, Other };

    virtual ~PathLookups() = default;

    // What stands at hostPath, following a symbolic link (followLinks) or taking the link itself.
    // An entry that cannot be examined counts as missing.
    virtual EntryKind entryKind(const std::string& hostPath, bool followLinks) = 0;
    // Names of a directory's entries in the file system's order, without "." and ".."; none when
    // it cannot be opened.
    virtual std::vector<std::string> entryNames(const std::string& hostDirectory) = 0;
    // The canonical path of an existing entry (every link, "." and ".." resolved), or the empty
    // text when it does not exist.
    virtual std::string canonicalPath(const std::string& hostPath) = 0;
    virtual std::string workingDirectory() = 0;
    // Makes the directory and any missing parents.
    virtual void createDirectories(const std::string& hostPath) = 0;
    // Makes a symbolic link at link leading to target, unless something stands at link already.
    virtual void createLink(const std::string& target, const std::string& link) = 0;
};

// The look-ups of this host. It keeps no state, so every DriveMap may share instance().
class HostPathLookups : public PathLookups
{
  public:
    static HostPathLookups& instance();

    EntryKind entryKind(const std::string& hostPath, bool followLinks) override;
    std::vector<std::string> entryNames(const std::string& hostDirectory) override;
    std::string canonicalPath(const std::string& hostPath) override;
    std::string workingDirectory() override;
    void createDirectories(const std::string& hostPath) override;
    void createLink(const std::string& target, const std::string& link) override;
};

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
    // Opens the prefix, creating it when missing with c: -> <prefix>/drive_c and z: -> /.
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
    WindowsPath absolutePath(const std::string& windowsPath) const;
    WindowsPath currentPathOf(char drive) const;

    PathLookups& m_lookups;
    std::string m_prefix;
    char m_currentDrive = 'C';
    std::map<char, WindowsPath> m_currentDirectories; // drives that have left their root
};

} // namespace platform
