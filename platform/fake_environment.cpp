/*
 * An environment for tests: the variables and the program directory are whatever the test last
 * set, never the system's.
 */
#include "platform/environment.h"

namespace platform {

FakeEnvironment::FakeEnvironment(std::string programDirectory)
    : m_programDirectory(std::move(programDirectory))
{
}

void FakeEnvironment::setVariable(const std::string& name, const std::string& value)
{
    m_variables[name] = value;
}

void FakeEnvironment::setProgramDirectory(std::string directory)
{
    m_programDirectory = std::move(directory);
}

std::string FakeEnvironment::variable(const std::string& name) const
{
    const auto found = m_variables.find(name);
    // A name never set gives an empty string, the same as a name set to empty.
    return found == m_variables.end() ? std::string() : found->second;
}

std::string FakeEnvironment::programDirectory() const
{
    return m_programDirectory;
}

} // namespace platform
