#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace window {

// Names of local entries: which the local lists show, and which may go to the engine in a request.

// Whether the local lists show an entry of that name. Every name the host holds shows (in the
// visible form of shownText where it holds characters that change how text renders), blanks at its
// ends, "=", ":", "*" and "?" included: each action on it takes its bytes, never a pattern or a
// trimmed text. A name holding "\" stays out: in the Windows path the pane hands around, it would
// read as two names.
bool shownLocally(std::string_view name);

// Why a local path cannot be sent to the engine in a request, in words that name the first of its
// names that a request file cannot carry or a listing could not show (see protocol::isListableName):
// blanks at an end, a final "=", a pattern character, ...; nothing when it can be sent.
std::optional<std::string> whyNotSendable(const std::string& localPath);

} // namespace window
