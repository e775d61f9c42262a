/*
 * Keeps a Windows path as three parts: an upper-case drive letter or 0, a rooted flag, and a list
 * of non-empty components. The path methods work by editing a copy of these parts, and text()
 * alone turns them back into a string. The constructor and operator/ both split text through
 * appendComponents. Equality, ordering and hashing all ignore ASCII letter case, so they agree
 * with each other. joinText, nameText and resolveTypedName work on raw text instead, so no byte is
 * tidied.
 */
#include "basics/windows_path.h"

#include <algorithm>
#include <cstdint>

#include "basics/name_match.h"

namespace basics {

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// ASCII only, whatever the locale: a byte of a multi-byte character is never a drive letter.
bool isDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void appendComponents(std::vector<std::string>& components, std::string_view text)
{
    std::size_t start = 0;
    // Empty pieces between adjacent separators are skipped. For "a//b/", only a and b are added,
    // and start stepping past the last separator ends the loop.
    while (start < text.size()) {
        const auto separator =
            std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), isSeparator);
        const auto end = static_cast<std::size_t>(separator - text.begin());
        if (end > start)
            components.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::weak_ordering compareIgnoringCase(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare_three_way(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) -> std::weak_ordering {
            return static_cast<unsigned char>(upperAscii(x)) <=> static_cast<unsigned char>(upperAscii(y));
        });
}

} // namespace

WindowsPath::WindowsPath(std::string_view text)
{
    // Only a letter and a colon at the very start make a drive. "1:x" keeps "1:x" as a component.
    if (text.size() >= 2 && text[1] == ':' && isDriveLetter(text[0])) {
        m_drive = upperAscii(text[0]);
        text.remove_prefix(2);
    }
    m_rooted = !text.empty() && isSeparator(text.front());
    appendComponents(m_components, text);
}

WindowsPath WindowsPath::driveRoot(char drive)
{
    WindowsPath root;
    root.m_drive = upperAscii(drive);
    root.m_rooted = true;
    return root;
}

WindowsPath WindowsPath::parent() const
{
    WindowsPath result = *this;
    if (!result.m_components.empty())
        result.m_components.pop_back();
    return result;
}

std::string WindowsPath::fileName() const
{
    return m_components.empty() ? std::string() : m_components.back();
}

WindowsPath WindowsPath::operator/(std::string_view relative) const
{
    WindowsPath result = *this;
    appendComponents(result.m_components, relative);
    return result;
}

WindowsPath WindowsPath::resolved(const WindowsPath& other) const
{
    // Another drive replaces this path even when it is not rooted, because its current directory
    // is not known here. The same drive without a root falls through and appends: C:\a resolving
    // C:x gives C:\a\x.
    if (other.hasDrive() && (other.isRooted() || other.m_drive != m_drive))
        return other;
    WindowsPath result = *this;
    // A rooted path without a drive keeps this drive but drops this path's components, so C:\a
    // resolving \x gives C:\x.
    if (other.isRooted()) {
        result.m_rooted = true;
        result.m_components.clear();
    }
    result.m_components.insert(result.m_components.end(), other.m_components.begin(),
                               other.m_components.end());
    return result;
}

WindowsPath WindowsPath::normalized() const
{
    WindowsPath result = *this;
    result.m_components.clear();
    for (const std::string& component : m_components) {
        if (component == ".")
            continue;
        // ".." pops the component before it unless that is also "..". With nothing to pop, it is
        // dropped in a rooted path and kept otherwise, so "a\..\..\b" gives "..\b".
        if (component == "..") {
            if (!result.m_components.empty() && result.m_components.back() != "..")
                result.m_components.pop_back();
            else if (!m_rooted)
                result.m_components.push_back(component);
            continue;
        }
        result.m_components.push_back(component);
    }
    return result;
}

WindowsPath WindowsPath::rooted() const
{
    WindowsPath result = *this;
    result.m_rooted = true;
    return result;
}

std::string WindowsPath::text(DriveRoot root) const
{
    std::string result;
    if (m_drive != 0) {
        result += m_drive;
        result += ':';
    }
    // Only a drive with no components drops its backslash under BareDrive; a rooted path with
    // components still writes "C:\a".
    const bool bareDrive = root == DriveRoot::BareDrive && m_drive != 0 && m_components.empty();
    if (m_rooted && !bareDrive)
        result += '\\';
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (i > 0)
            result += '\\';
        result += m_components[i];
    }
    return result;
}

bool operator==(const WindowsPath& a, const WindowsPath& b)
{
    return a.m_drive == b.m_drive && a.m_rooted == b.m_rooted &&
           std::equal(a.m_components.begin(), a.m_components.end(), b.m_components.begin(),
                      b.m_components.end(),
                      [](const std::string& x, const std::string& y) { return equalsIgnoringCase(x, y); });
}

std::weak_ordering operator<=>(const WindowsPath& a, const WindowsPath& b)
{
    if (const auto order = static_cast<unsigned char>(a.m_drive) <=> static_cast<unsigned char>(b.m_drive);
        order != 0)
        return order;
    if (const auto order = a.m_rooted <=> b.m_rooted; order != 0)
        return order;
    // Components compare as a sequence, so a path that is a prefix of another sorts first: C:\a
    // comes before C:\a\b.
    return std::lexicographical_compare_three_way(a.m_components.begin(), a.m_components.end(),
                                                  b.m_components.begin(), b.m_components.end(),
                                                  compareIgnoringCase);
}

std::string joinText(std::string_view directory, std::string_view name)
{
    std::string result(directory);
    if (result.empty() || result.back() != '\\')
        result += '\\';
    result += name;
    return result;
}

std::string_view nameText(std::string_view text)
{
    // With no backslash, rfind gives npos, and npos + 1 wraps to 0, so the whole text comes back.
    return text.substr(text.rfind('\\') + 1);
}

std::string resolveTypedName(std::string_view folder, std::string_view typed)
{
    const WindowsPath path(typed);
    // An empty typed text, an empty folder or an absolute typed path returns typed unchanged
    // before any other case is looked at.
    if (typed.empty() || folder.empty() || path.isAbsolute())
        return std::string(typed);
    const WindowsPath base(folder);
    if (path.hasDrive()) {
        if (path.drive() != base.drive())
            return std::string(typed);
        // substr(2) drops the drive letter and colon so that only the rest goes after folder.
        return joinText(folder, typed.substr(2));
    }
    if (path.isRooted())
        return base.hasDrive() ? std::string(folder.substr(0, 2)) + std::string(typed) : std::string(typed);
    return joinText(folder, typed);
}

} // namespace basics

// FNV-1a over what operator== compares, letters folded, a marker closing each component so that "ab"
// and "a\b" part.
std::size_t std::hash<basics::WindowsPath>::operator()(const basics::WindowsPath& path) const noexcept
{
    std::uint64_t value = 14695981039346656037u;
    const auto add = [&value](unsigned char byte) {
        value ^= byte;
        value *= 1099511628211u;
    };
    add(static_cast<unsigned char>(path.drive()));
    add(path.isRooted() ? 1 : 0);
    for (const std::string& component : path.components()) {
        // Letters are hashed in upper case, so names that operator== finds equal hash alike. The
        // closing backslash byte never occurs inside a component.
        for (char c : component)
            add(static_cast<unsigned char>(basics::upperAscii(c)));
        add('\\');
    }
    return static_cast<std::size_t>(value);
}
