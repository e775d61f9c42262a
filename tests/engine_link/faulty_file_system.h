#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "tests/support/forwarding_file_system.h"

// Passes every operation on to a real file system; while failReads is set, opening a file for
// reading fails as a file that cannot be read would. beforeOpen, when set, runs before each opening,
// beforeLook before each look at a file's metadata (ordinaryFileStat). settledAs, when set, is what
// every file's times count as (settled or not), whatever the clock says.
class FaultyFileSystem : public testsupport::ForwardingFileSystem
{
  public:
    using ForwardingFileSystem::ForwardingFileSystem;

    bool failReads = false;
    std::function<void(const std::string& path, platform::OpenMode mode)> beforeOpen;
    std::function<void(const std::string& path)> beforeLook;
    std::optional<bool> settledAs;

    bool timesSettled(const platform::FileStat& stat) override
    {
        return settledAs ? *settledAs : m_inner.timesSettled(stat);
    }

    std::optional<platform::FileStat> ordinaryFileStat(const std::string& path) override
    {
        if (beforeLook)
            beforeLook(path);
        return m_inner.ordinaryFileStat(path);
    }

    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override
    {
        if (beforeOpen)
            beforeOpen(path, mode);
        if (failReads && mode == platform::OpenMode::Read)
            throw platform::Failure(platform::FailureKind::AccessDenied, "injected read failure: " + path);
        return m_inner.open(path, mode);
    }
};
