#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/failure.h"
#include "tests/support/forwarding_file_system.h"

// Passes every operation on to a real file system; while failReads is set, opening a file for
// reading fails as a file that cannot be read would. beforeOpen, when set, runs before each opening.
class FaultyFileSystem : public testsupport::ForwardingFileSystem
{
  public:
    using ForwardingFileSystem::ForwardingFileSystem;

    bool failReads = false;
    std::function<void(const std::string& path, platform::OpenMode mode)> beforeOpen;

    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override
    {
        if (beforeOpen)
            beforeOpen(path, mode);
        if (failReads && mode == platform::OpenMode::Read)
            throw platform::Failure(platform::FailureKind::AccessDenied, "injected read failure: " + path);
        return m_inner.open(path, mode);
    }
};
