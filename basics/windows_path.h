#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace basics {

// A Windows path as a value: an optional drive, whether it starts at a root, and its components.
// Pure text work, no I/O: resolving against the current directory and the drive map is DriveMap's.
//
// Forms, as text() writes them:
//   "C:\a\b"  drive, rooted, components        "C:\"  the root of drive C (no components)
//   "C:a"     drive-relative: below the current directory of drive C;  "C:" that directory itself
//   "\a"      rooted on the current drive      "\"    the current drive's root
//   "a\b"     relative to the current directory  ""   the empty path (no drive, root or components)
//
// Reading text: "\" and "/" both separate components; runs of separators and a trailing separator
// add no empty component ("C:/x//y/" is "C:\x\y"). A drive is an ASCII letter followed by ":" at the
// very start, and is kept in upper case ("c:" is drive C). Anything else stays in the components as
// it is: their case, "." and ".." (until normalized()), and characters Windows refuses in names
// (":", "*", "?", control characters), which the callers that must refuse them check themselves.
// A network name is no form of its own: "\\server\share" reads as "\server\share". Reading never
// fails: every text is some path, and nothing here throws but std::bad_alloc.
//
// Paths compare, order and hash regardless of the case of ASCII letters ("C:\Data" == "c:\DATA");
// other bytes compare exactly. "C:", "C:\" and "\" are three different paths.
class WindowsPath
{
  public:
    // How text() writes the root of a drive.
    enum class DriveRoot {
        Backslash, // "C:\", as Windows writes it
        BareDrive, // "C:", as node paths in requests and the return databank name a drive's top
    };

    // The empty path.
    WindowsPath() = default;
    explicit WindowsPath(std::string_view text);
    // "X:\" for drive (a letter of either case).
    static WindowsPath driveRoot(char drive);

    // The drive's letter in upper case, or 0 when the path names no drive.
    char drive() const { return m_drive; }
    bool hasDrive() const { return m_drive != 0; }
    // Starts at a root: "C:\a" and "\a" do, "C:a" and "a" do not.
    bool isRooted() const { return m_rooted; }
    // Fully qualified: a drive and rooted.
    bool isAbsolute() const { return hasDrive() && isRooted(); }
    // A root, with or without a drive: "C:\" or "\".
    bool isRoot() const { return m_rooted && m_components.empty(); }
    bool isEmpty() const { return m_drive == 0 && !m_rooted && m_components.empty(); }
    const std::vector<std::string>& components() const { return m_components; }

    // The path without its last component: "C:\a\b" gives "C:\a", "C:\a" gives "C:\", "C:a" gives
    // "C:", "a" gives "". A path without components is its own parent ("C:\", "C:", "\", "").
    // Purely textual: the parent of "a\.." is "a".
    WindowsPath parent() const;
    // The last component, or "" when there is none ("C:\", "C:", "\", "").
    std::string fileName() const;

    // This path with the components of relative after its own: a child name ("x.txt") or a relative
    // path ("a\b", "a/b"), split as text is read. A drive or a leading separator in relative are not
    // read as such: a listed name such as "c:" stays one component, and "\b" adds just "b".
    WindowsPath operator/(std::string_view relative) const;
    // other read with this path as the directory it starts from, as Windows resolves a path against
    // a current directory: other itself when it is absolute or names another drive; this path's
    // drive with other's root and components when other is rooted without a drive ("\x"); else this
    // path with other's components after its own ("x", or "C:x" when this path is on drive C).
    // Unlike "/", this reads other's drive and root ("C:\a" resolving "D:x" gives "D:x").
    WindowsPath resolved(const WindowsPath& other) const;
    // "." components dropped and each ".." taking away the component before it. At a root ".." is
    // dropped (a root is its own parent, "C:\..\x" is "C:\x"); in a path that is not rooted a
    // leading ".." is kept, since what it climbs is not known yet ("..\x", "C:..\x").
    WindowsPath normalized() const;
    // The same path taken from its root: "C:a" gives "C:\a", "C:" gives "C:\", "a" gives "\a".
    // Node paths read this way, where "C:" names the drive's top.
    WindowsPath rooted() const;

    // The path written with "\" between its parts, in the forms listed above; a drive's root as
    // root says. Components are written as they are, so text() of a path read from a text is that
    // text with "/" made "\", separators single, no trailing "\" beyond a root's, and the drive in
    // upper case.
    std::string text(DriveRoot root = DriveRoot::Backslash) const;

    // Equal when drive, rootedness and components are, ASCII letters regardless of case.
    friend bool operator==(const WindowsPath& a, const WindowsPath& b);
    // Drive first (none before A to Z), then not rooted before rooted, then component by
    // component, each byte by byte with ASCII letters taken in upper case as Windows folds them;
    // a path sorts right before the paths below it. Weak: equal paths may differ in case.
    friend std::weak_ordering operator<=>(const WindowsPath& a, const WindowsPath& b);

  private:
    char m_drive = 0;
    bool m_rooted = false;
    std::vector<std::string> m_components; // never empty, never holding "\" or "/"
};

// The text of directory, then "\" unless it already ends with one, then name: the rule of texts that
// must keep every byte as given (databank names, request paths, directories read from a databank),
// where WindowsPath would tidy them. "" gives "\name", "C:" gives "C:\name", "C:\" gives "C:\name".
std::string joinText(std::string_view directory, std::string_view name);
// What follows the last "\" of text, or all of text when it holds none, by the same textual rule:
// "C:\a\b.txt" gives "b.txt", "C:\a\" gives "", "C:/a/b" gives all of it.
std::string_view nameText(std::string_view text);
// What a name typed into a name box names, read against folder, the directory on show, keeping
// every byte as typed, by the textual rule of joinText:
//   a full path ("C:\a\x.txt", "c:/a/x.txt")            as typed
//   a bare name or a relative path ("x.txt", "sub\x.txt") after folder: "C:\work\sub\x.txt"
//   rooted without a drive ("\x.txt")                     on folder's drive: "C:\x.txt"
//   on folder's drive without a root ("C:x.txt")          after folder, as if it were that drive's
//                                                         current directory: "C:\work\x.txt"
//   on another drive without a root ("D:x.txt")           as typed, for that drive's current directory
// An empty text gives "", and an empty folder (none on show) leaves typed as it is. folder is a
// directory's text in either form of a drive's top ("C:\" or "C:", as node paths write it).
std::string resolveTypedName(std::string_view folder, std::string_view typed);

} // namespace basics

// Agrees with operator==: letter case does not change the hash.
template <> struct std::hash<basics::WindowsPath>
{
    std::size_t operator()(const basics::WindowsPath& path) const noexcept;
};
