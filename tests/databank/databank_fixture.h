#pragma once

#include <string>

#include <gtest/gtest.h>

#include "databank/data.h"
#include "platform/services.h"
#include "tests/support/temp_prefix.h"

namespace databanktest {

// A fresh Data over a prefix of its own: drive C: in a temporary folder, a clock the test sets and an
// environment whose program directory is C:\Prog. Files are made and read byte by byte on the host.
class DatabankTest : public ::testing::Test
{
  protected:
    DatabankTest() { testsupport::TempPrefix::writeFile(hostC("Prog/.keep"), ""); }

    std::string hostC(const std::string& relative) const { return m_prefix.driveC() + "/" + relative; }
    void write(const std::string& relative, const std::string& bytes) const
    {
        testsupport::TempPrefix::writeFile(hostC(relative), bytes);
    }
    std::string read(const std::string& relative) const
    {
        return testsupport::TempPrefix::readFile(hostC(relative));
    }
    bool exists(const std::string& relative) const
    {
        return testsupport::TempPrefix::fileExists(hostC(relative));
    }
    std::string traceLog() const
    {
        return exists("Prog/Database_IO.log") ? read("Prog/Database_IO.log") : "";
    }

    testsupport::TempPrefix m_prefix;
    platform::DriveMap m_drives{m_prefix.prefix()};
    platform::HostFileSystem m_files{m_drives};
    platform::FakeClock m_clock;
    platform::FakeEnvironment m_environment;
    platform::HostProcessStarter m_processes;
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
