#pragma once

#include <string>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "platform/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/fake_services.h"

namespace databanktest {

// A fresh Data over a prefix of its own: drive C: in a temporary folder, a clock the test sets and an
// environment whose program directory is C:\Prog. Files are made and read byte by byte on the host.
class DatabankTest : public ::testing::Test, public testsupport::DriveC
{
  protected:
    DatabankTest() { write("Prog/.keep", ""); }

    std::string traceLog() const
    {
        return exists("Prog/Database_IO.log") ? read("Prog/Database_IO.log") : "";
    }

    testsupport::FakeClock m_clock;
    testsupport::FakeEnvironment m_environment;
    platform::HostProcessStarter m_processes{m_drives};
    databank::Data m_data{platform::Services{m_drives, m_files, m_clock, m_environment, m_processes}};
};

// A DatabankTest about one databank, C:\Data\<file>, in a directory that exists.
class OneDatabankTest : public DatabankTest
{
  protected:
    explicit OneDatabankTest(const std::string& file) : m_name("C:\\Data\\" + file), m_file("Data/" + file)
    {
        write("Data/.keep", "");
    }

    void fill(const std::string& bytes) const { write(m_file, bytes); }
    std::string content() const { return read(m_file); }

    const std::string m_name;
    const std::string m_file;
};

} // namespace databanktest
