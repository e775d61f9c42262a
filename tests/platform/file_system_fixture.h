#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/support/drive_c.h"

// A prefix of its own with the file system over it; drive C: holds what a test writes into it.
class FileSystemTest : public ::testing::Test, public testsupport::DriveC
{
};

// Runs action and gives the kind of the Failure it throws; fails the test when it throws none.
inline platform::FailureKind failureKindOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Failure& failure) {
        return failure.kind();
    }
    ADD_FAILURE() << "no failure thrown";
    return platform::FailureKind::Io;
}
