#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "databank_fixture.h"

namespace databanktest {

// A DatabankTest whose temporary directory C:\TEMP exists and is named by the location databank,
// with the module already initialised, so that a test's trace holds only the lines of its writes.
class WriteTest : public DatabankTest
{
  protected:
    WriteTest()
    {
        write("FileLoc", "Temporary path=C:\\TEMP\r\n");
        write("TEMP/.keep", "");
        m_data.InitDatabank();
    }

    // The trace texts, without their date and time.
    std::vector<std::string> traceTexts() const
    {
        std::vector<std::string> texts;
        const std::string log = traceLog();
        for (std::size_t start = 0; start < log.size();) {
            const auto end = log.find("\r\n", start);
            const std::string line = log.substr(start, end - start);
            texts.push_back(line.substr(line.find("| ") + 2));
            start = end + 2;
        }
        return texts;
    }
    void clearTrace() const { std::remove(hostC("Prog/Database_IO.log").c_str()); }
};

} // namespace databanktest
