/*
 * Checks a request's node path component by component before building it, and writes node paths
 * back as text with a bare drive for a drive's top.
 */
#include "engine/node_path.h"

#include "basics/text_bounds.h"
#include "engine/request_failure.h"
#include "protocol/listable_name.h"

namespace engine {

namespace {

bool isRefusedCharacter(char c)
{
    // The cast keeps bytes of 0x80 and up, such as UTF-8, from reading as negative and being
    // refused as control characters.
    return c == ':' || c == '*' || c == '?' || static_cast<unsigned char>(c) < 0x20;
}

void checkComponent(const std::string& component, const std::string& text)
{
    // ".." is refused on the raw components, before normalized() runs on the path.
    if (component == "..")
        throw RequestFailure("the path " + text + " climbs with \"..\", which is refused");
    // The length is counted in bytes, not characters.
    if (component.size() > protocol::MaxNameBytes)
        throw RequestFailure("the path " + text + " holds a name of " + basics::countText(component.size()) +
                             " bytes; names longer than " + basics::countText(protocol::MaxNameBytes) +
                             " bytes are refused");
    for (char c : component) {
        if (isRefusedCharacter(c))
            throw RequestFailure("the path " + text + " holds a character not allowed in a name");
    }
}

} // namespace

basics::WindowsPath parseNodePath(const std::string& text)
{
    if (text.empty())
        throw RequestFailure("no path was given");
    const basics::WindowsPath path(text);
    if (!path.hasDrive())
        throw RequestFailure("the path " + text + " names no drive of the node (host paths are refused)");
    for (const std::string& component : path.components())
        checkComponent(component, text);
    // rooted() takes a drive-relative path from the drive's root, so "C:data" becomes "C:\data"
    // before normalizing.
    return path.rooted().normalized();
}

std::string nodePathText(const basics::WindowsPath& path)
{
    // BareDrive writes a drive's top as "C:" rather than "C:\".
    return path.text(basics::WindowsPath::DriveRoot::BareDrive);
}

} // namespace engine
