#include "engine/node_path.h"

#include <cctype>

#include "engine/request_failure.h"

namespace engine {

namespace {

bool isRefusedCharacter(char c)
{
    return c == ':' || c == '*' || c == '?' || static_cast<unsigned char>(c) < 0x20;
}

void checkComponent(const std::string& component, const std::string& text)
{
    if (component == "..")
        throw RequestFailure("the path " + text + " climbs with \"..\", which is refused");
    for (char c : component) {
        if (isRefusedCharacter(c))
            throw RequestFailure("the path " + text + " holds a character not allowed in a name");
    }
}

} // namespace

std::string NodePath::text() const
{
    std::string result{drive, ':'};
    for (const std::string& component : components)
        result += "\\" + component;
    return result;
}

NodePath NodePath::parent() const
{
    NodePath result = *this;
    if (!result.components.empty())
        result.components.pop_back();
    return result;
}

NodePath parseNodePath(const std::string& text)
{
    if (text.empty())
        throw RequestFailure("no path was given");
    if (text.size() < 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0])))
        throw RequestFailure("the path " + text + " names no drive of the node (host paths are refused)");
    NodePath path;
    path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    std::string component;
    const auto finish = [&] {
        if (!component.empty() && component != ".") {
            checkComponent(component, text);
            path.components.push_back(component);
        }
        component.clear();
    };
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (text[i] == '\\' || text[i] == '/')
            finish();
        else
            component += text[i];
    }
    finish();
    return path;
}

} // namespace engine
