#pragma once

#include <optional>
#include <string>

namespace basics {

// Keeps a trouble that comes back pass after pass from filling a log: a text is to be said the
// first time and again only once it changes or after a success has cleared it.
class SaidOnce {
public:
    // True when text is to be said now; it is remembered as said.
    bool shouldSay(const std::string& text);
    // A success: the next trouble is said whatever its text.
    void clear();
    // Whether a trouble was said since the last success.
    bool troubled() const;

private:
    std::optional<std::string> m_said;
};

} // namespace basics
