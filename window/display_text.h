#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QCollator>
#include <QLocale>
#include <QString>

#include "platform/clock.h"

namespace window {

// Texts are bytes in the system's 8-bit code page; controls show them as display text.
QString displayText(const std::string& bytes);
std::string bytesOf(const QString& text);

// Texts from outside (names, the engine's answers, servers' failures, node files) as a control shows
// them: display text with each character that changes how text renders written visibly
// (basics::visibleText), on one line. Controls that show it take it as plain text, never as rich
// text; actions use the bytes, never what is shown.
QString shownText(const std::string& bytes);
// As shownText, for a message of several lines: CR LF and LF break its lines.
QString shownLines(const std::string& bytes);
// A tool tip of shownText: a tool tip takes any text that might be rich text as rich text, so the
// text is escaped inside a rich text of its own and shows as it stands.
QString toolTipText(const std::string& bytes);

// Sorts names as the list controls show them: alphabetically, regardless of case.
void sortForDisplay(std::vector<std::string>& names);
// How a person reads names: by the user's language, regardless of case, numbers by their value.
const QCollator& nameCollator();
// Whether name a comes before b as a person reads names: by the user's language, regardless of
// case, numbers by their value ("node-2" before "node-10").
bool readsBefore(const std::string& a, const std::string& b);

// A date and time in the regional short-date and long-time form of locale ("31.01.24 09:00:00" in
// Germany, "1/31/24 9:00:00 AM" in the US). File times are local wall-clock times, so the form
// carries no time zone.
std::string regionalDateTime(const basics::DateTime& time, const QLocale& locale = QLocale::system());

// Reads a time stamp as written in the regional form of locale, as "DD.MM.YYYY HH:MM:SS" or as
// ISO 8601 "YYYY-MM-DD HH:MM:SS", to the second; nothing when none of them reads it.
std::optional<basics::DateTime> readDateTime(const std::string& text,
                                             const QLocale& locale = QLocale::system());

// True when a lies before b, to the second.
bool earlier(const basics::DateTime& a, const basics::DateTime& b);

} // namespace window
