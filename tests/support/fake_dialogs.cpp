#include "tests/support/fake_dialogs.h"

#include <utility>

namespace testsupport {

int FakeDialogs::show(const std::string& text, int style, const std::string& title)
{
    m_shown.push_back({text, style, title});
    if (m_whileShown)
        std::exchange(m_whileShown, nullptr)();
    if (m_answers.empty())
        return window::button::Ok;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

} // namespace testsupport
