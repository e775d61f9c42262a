#include "window/display_text.h"

#include <algorithm>

namespace window {

QString displayText(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string bytesOf(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

void sortForDisplay(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return displayText(a).compare(displayText(b), Qt::CaseInsensitive) < 0;
    });
}

} // namespace window
