#include "window/controls.h"

#include "window/display_text.h"

namespace window {

void TextBox::setBytes(std::string bytes)
{
    m_shownForBytes = shownText(bytes);
    m_bytes = std::move(bytes);
    setText(m_shownForBytes);
}

std::string TextBox::bytes() const
{
    // Comparing with what was shown, rather than tracking edits, also covers setText from the
    // program and an edit that puts the same text back.
    if (text() == m_shownForBytes)
        return m_bytes;
    return bytesOf(text());
}

} // namespace window
