#pragma once

#include <algorithm>
#include <compare>
#include <string>
#include <string_view>

namespace basics {

// A path whose components "/" separates, kept as written: a path on this host as the platform hands
// it around (POSIX "/data/a", Windows "C:/data/a") or a path on a remote machine ("/srv/a"). The two
// are types of their own (HostPath, RemotePath), so that one is never taken for the other nor for a
// WindowsPath. Comparison is exact, byte by byte: both file systems tell case apart.
template <typename Kind> class SlashPath
{
  public:
    SlashPath() = default;
    // Copied from a view: a string moved in left GCC 12 taking a temporary path for uninitialized.
    explicit SlashPath(std::string_view text) : m_text(text) {}

    const std::string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }

    // A root: "/", or on a host whose paths have drives "C:/".
    bool isRoot() const { return m_text.size() == rootLength(m_text) && !m_text.empty(); }
    // Starts at a root rather than at a directory the reader supplies: "/srv", or "C:/data" where
    // paths have drives.
    bool isAbsolute() const { return rootLength(m_text) != 0; }

    // The same path without separators at its end; a root keeps its own.
    SlashPath withoutTrailingSeparators() const
    {
        std::string text = m_text;
        const std::size_t keep = std::max<std::size_t>(rootLength(text), 1);
        while (text.size() > keep && text.back() == '/')
            text.pop_back();
        return SlashPath(text);
    }

    // name below this path; a path that ends with its separator (a root) takes no second one.
    SlashPath operator/(std::string_view name) const
    {
        std::string text = m_text;
        if (!text.ends_with('/'))
            text += '/';
        text += name;
        return SlashPath(text);
    }

    // The directory holding this path's last component (separators at its end left aside): the
    // root for an entry right beneath it, the root itself for a root, and the empty path for a
    // single relative name.
    SlashPath parent() const
    {
        const std::string& text = withoutTrailingSeparators().m_text;
        const std::size_t root = rootLength(text);
        if (text.size() == root)
            return SlashPath(text);
        const std::size_t slash = text.rfind('/');
        if (slash == std::string::npos)
            return SlashPath();
        return SlashPath(text.substr(0, slash + 1 == root ? root : slash));
    }

    // The last component (separators at its end left aside); empty for a root.
    std::string name() const
    {
        const std::string& text = withoutTrailingSeparators().m_text;
        if (text.size() == rootLength(text))
            return {};
        const std::size_t slash = text.rfind('/');
        return slash == std::string::npos ? text : text.substr(slash + 1);
    }

    // Whether path is this path or lies beneath it. A path that ends with its separator (a root)
    // holds every path that starts with it.
    bool contains(const SlashPath& path) const
    {
        if (m_text.ends_with('/'))
            return path.m_text.starts_with(m_text) || path.m_text + "/" == m_text;
        return path.m_text == m_text || path.m_text.starts_with(m_text + "/");
    }

    friend bool operator==(const SlashPath&, const SlashPath&) = default;
    friend auto operator<=>(const SlashPath&, const SlashPath&) = default;

  private:
    // The length of the root that text starts with: 1 for "/", 3 for "C:/" where paths have drives,
    // 0 for a relative path.
    static std::size_t rootLength(std::string_view text)
    {
        if (Kind::drives && text.size() >= 3 && text[1] == ':' && text[2] == '/' &&
            ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
            return 3;
        return text.starts_with('/') ? 1 : 0;
    }

    std::string m_text;
};

// Paths on this host. Windows hosts have drives; the platform writes their paths with "/" too.
struct HostPathKind
{
#ifdef _WIN32
    static constexpr bool drives = true;
#else
    static constexpr bool drives = false;
#endif
};
using HostPath = SlashPath<HostPathKind>;

// Paths on a remote machine, reached over SFTP: POSIX paths.
struct RemotePathKind
{
    static constexpr bool drives = false;
};
using RemotePath = SlashPath<RemotePathKind>;

} // namespace basics
