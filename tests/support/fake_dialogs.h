#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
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

// A question of several choices as the window asked it.
struct AskedChoice
{
    std::string text;
    std::vector<std::string> choices;
    std::string title;

    friend bool operator==(const AskedChoice&, const AskedChoice&) = default;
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

    // The next question of choices takes this index (nothing: closed without a choice); closed
    // when none is queued.
    void setNextChoice(std::optional<std::size_t> choice) { m_choices.push_back(choice); }
    const std::vector<AskedChoice>& choicesAsked() const { return m_choicesAsked; }
    // The next question for a text gets these bytes typed (nothing: cancelled); cancelled when none
    // is queued.
    void setNextText(std::optional<std::string> text) { m_texts.push_back(std::move(text)); }
    // The questions for a text asked so far.
    const std::vector<std::string>& textsAsked() const { return m_textsAsked; }

    int show(const std::string& text, int style, const std::string& title) override;
    std::optional<std::size_t> choose(const std::string& text, const std::vector<std::string>& choices,
                                      const std::string& title) override;
    std::optional<std::string> askText(const std::string& question, const std::string& title) override;

  private:
    std::deque<std::optional<std::size_t>> m_choices;
    std::vector<AskedChoice> m_choicesAsked;
    std::deque<std::optional<std::string>> m_texts;
    std::vector<std::string> m_textsAsked;
    std::deque<int> m_answers;
    std::vector<ShownBox> m_shown;
    std::function<void()> m_whileShown;
};

} // namespace testsupport
