/*
 * Each dialog call records what was asked, then takes the oldest answer from its own queue. When
 * that queue is empty, show falls back to OK, and choose and askText fall back to nothing.
 */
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

std::optional<std::size_t> FakeDialogs::choose(const std::string& text,
                                               const std::vector<std::string>& choices,
                                               const std::string& title)
{
    m_choicesAsked.push_back({text, choices, title});
    if (m_choices.empty())
        return std::nullopt;
    // A queued nullopt comes back as it stands, so a test can script a closed question between
    // real choices.
    const std::optional<std::size_t> choice = m_choices.front();
    m_choices.pop_front();
    return choice;
}

std::optional<std::string> FakeDialogs::askText(const std::string& question, const std::string& /*title*/)
{
    m_textsAsked.push_back(question);
    if (m_texts.empty())
        return std::nullopt;
    std::optional<std::string> text = std::move(m_texts.front());
    m_texts.pop_front();
    return text;
}

} // namespace testsupport
