#pragma once

#include <string>

#include <dirent.h>

namespace platform {

// Reads a host directory's entries in the file system's order, skipping "." and "..".
class DirectoryReader
{
  public:
    // A directory that cannot be opened reads as empty; openError() tells why.
    explicit DirectoryReader(const std::string& hostPath);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    int openError() const { return m_openError; }
    // The next entry, or nullptr at the end.
    const dirent* next();
    // Whether the entry is of the type given (S_IFREG, S_IFDIR), following symbolic links.
    bool entryIs(const dirent& entry, unsigned type) const;

  private:
    DIR* m_directory;
    std::string m_path;
    int m_openError = 0;
};

} // namespace platform
