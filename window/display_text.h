#pragma once

#include <string>
#include <vector>

#include <QString>

namespace window {

// Texts are bytes in the system's 8-bit code page; controls show them as display text.
QString displayText(const std::string& bytes);
std::string bytesOf(const QString& text);

// Sorts names as the list controls show them: alphabetically, regardless of case.
void sortForDisplay(std::vector<std::string>& names);

} // namespace window
