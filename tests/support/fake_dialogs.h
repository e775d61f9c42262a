#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "window/dialogs.h"

namespace testsupport {

// One message box as the window asked for it.
struct ShownBox
{
    std::string text;
    int style = 0;
    std::string title;

    friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

// Message boxes answered in advance: each box takes the next queued answer, or OK when none is
// queued, and is recorded.
class FakeDialogs : public window::Dialogs
{
  public:
    void setNextAnswer(int button) { m_answers.push_back(button); }
    // Drops the answers no box took.
    void clearAnswers() { m_answers.clear(); }
    const std::vector<ShownBox>& shown() const { return m_shown; }
    // Runs act while the next box is on show, before it is answered (what another program does
    // while the user reads the question).
    void whileNextShown(std::function<void()> act) { m_whileShown = std::move(act); }

    int show(const std::string& text, int style, const std::string& title) override;

  private:
    std::deque<int> m_answers;
    std::vector<ShownBox> m_shown;
    std::function<void()> m_whileShown;
};

} // namespace testsupport
