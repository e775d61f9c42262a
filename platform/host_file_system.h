#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace platform {

class Clock;
class DriveMap;

// The file system of this host, on Windows paths through the drive map. File times settle by the
// clock given (see timesSettled).
class HostFileSystem : public FileSystem
{
  public:
    HostFileSystem(DriveMap& drives, const Clock& clock);

    std::vector<std::string> listFiles(const std::string& pattern) override;
    std::vector<std::string> listDirectories(const std::string& directory) override;
    std::vector<DirectoryEntry> listEntries(const std::string& directory) override;
    bool isDirectory(const std::string& path) override;
    FileStat stat(const std::string& path) override;
    std::optional<FileStat> ordinaryFileStat(const std::string& path) override;
    bool timesSettled(const FileStat& stat) override;
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
    void rename(const std::string& from, const std::string& to) override;
    void replace(const std::string& from, const std::string& to) override;
    void copy(const std::string& from, const std::string& to) override;
    void remove(const std::string& path) override;
    int removeMatching(const std::string& pattern) override;
    void createDirectory(const std::string& path) override;
    void createPrivateDirectory(const std::string& path) override;
    std::unique_ptr<ConfinedTree> openTree(const std::string& hostDirectory, const std::string& shownRoot,
                                           LinksOnTheWay links, TreeResolution resolution) override;
    FileNumbers& fileNumbers() override { return m_numbers; }

  private:
    DriveMap& m_drives;
    const Clock& m_clock;
    FileNumbers m_numbers;
};

// Listing by pattern, which HostFileSystem does alike on every host (host_file_system.cpp); each
// system's file gives what only it can tell about entries.

// A fully qualified path cut after its last separator: "C:\a\" and "b*.txt", or "C:\" and "". The
// directory keeps its separator, as failures name it.
std::pair<std::string, std::string> directoryAndName(const std::string& full);

// The name of the ordinary file at hostPath that is not hidden, in the case it has on disk; none for
// anything else.
std::optional<std::string> listedFileName(const std::string& hostPath);

// The names of a host directory's ordinary files that are not hidden and match namePattern; a
// missing directory lists none. shown names the listing in failures.
std::vector<std::string> listedFileNames(const std::string& hostDirectory, const std::string& namePattern,
                                         const std::string& shown);

} // namespace platform
