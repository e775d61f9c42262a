#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// The longest name (in bytes) a listing shows or a request may name: a host's own names are far
// shorter (255 bytes at most), so a longer one comes from a machine that means harm or is broken, and
// is refused in words rather than carried.
inline constexpr std::size_t MaxNameBytes = 1024;

// Whether an entry of that name may be shown in a listing, the engine's and the window's local lists
// alike. A name is left out when the return databank cannot carry it faithfully or a Windows file
// name cannot hold it: an action would then hit another file, or none, or many.
// - empty after trimming blanks, or a blank at either end: values are read trimmed, and a value of
//   blanks alone reads as empty, which ends a listing;
// - a control character: CR ends a databank line, and Windows names hold none;
// - a final "=": a rewrite of the databank drops a line that ends with "=";
// - any of \ / : * ? " < > |, which a Windows name cannot hold and which act as separators or as
//   patterns in a path.
// Bytes outside ASCII are kept whatever the code page makes of them.
bool isListableName(std::string_view name);

// Why isListableName refuses name, in words that follow "it" ("ends with a blank", "holds \"*\""),
// or nothing when it is listable.
std::optional<std::string> whyNotListable(std::string_view name);

} // namespace protocol
