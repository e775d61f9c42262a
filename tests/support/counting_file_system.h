#pragma once

#include <map>
#include <memory>
#include <string>

#include "tests/support/forwarding_file_system.h"

namespace testsupport {

// A file system that counts how often each file is opened (for any purpose), so that a test can
// tell whether a file was read at all.
class CountingFileSystem : public ForwardingFileSystem
{
  public:
    using ForwardingFileSystem::ForwardingFileSystem;

    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override;

    // How often path (a Windows path; letter case does not count) was opened.
    int opensOf(const std::string& path) const;

  private:
    std::map<std::string, int> m_opens; // by upper-cased path
};

} // namespace testsupport
