#include "tests/support/window_fixture.h"

namespace windowtest {

void WindowTest::writeDatabank(const std::string& relative, const Entries& entries) const
{
    std::string bytes;
    for (const auto& [key, value] : entries)
        bytes += key + "=" + value + "\r\n";
    write(relative, bytes);
}

window::Window& WindowTest::makeWindow()
{
    m_window = std::make_unique<window::Window>(m_data, services(), m_dialogs);
    return *m_window;
}

window::Window& WindowTest::startWindow()
{
    makeWindow().load();
    return *m_window;
}

} // namespace windowtest
