#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
    std::unique_ptr<ConfinedTree> openTree(const std::string& hostDirectory,
                                           const std::string& shownRoot) override;
    FileNumbers& fileNumbers() override { return m_numbers; }

  private:
    DriveMap& m_drives;
    const Clock& m_clock;
    FileNumbers m_numbers;
};

} // namespace platform
