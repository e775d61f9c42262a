#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "tests/support/forwarding_file_system.h"

namespace databanktest {

using testsupport::ForwardingFileSystem;

// Counts the openings for reading, which are the reads of file content.
class ReadCountingFileSystem : public ForwardingFileSystem
{
  public:
    using ForwardingFileSystem::ForwardingFileSystem;

    int reads = 0;

    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override
    {
        if (mode == platform::OpenMode::Read)
            ++reads;
        return m_inner.open(path, mode);
    }
};

} // namespace databanktest
