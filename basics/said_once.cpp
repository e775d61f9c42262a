/*
 * Compares each text with the one last said, kept in an optional that clear empties.
 */
#include "basics/said_once.h"

namespace basics {

bool SaidOnce::shouldSay(const std::string& text)
{
    if (m_said == text)
        return false;
    m_said = text;
    return true;
}

void SaidOnce::clear()
{
    m_said.reset();
}

bool SaidOnce::troubled() const
{
    return m_said.has_value();
}

} // namespace basics
