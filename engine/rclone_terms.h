#pragma once

#include <cstdint>
#include <string>

#include "engine/remote_link.h"

namespace engine {

// The texts the engine and the rclone daemon exchange beyond JSON: how a machine is named to it,
// how its times read, and what its error texts mean.

// value as one value of a connection string: in double quotes, a double quote doubled, so that no
// character of it (",", ":", "=", quotes) can end the value or add a parameter.
std::string rcloneQuoted(const std::string& value);
// The file system of machine's root ("/") as an on-the-fly SFTP remote: host, port and user, the key
// file (or the SSH agent when the machine names none) and the known-hosts file, every value quoted.
// No commands are run on the machine beyond the SFTP subsystem. With SftpLinks::Skipped rclone
// lists no symbolic link (nor anything else that is no file or folder), so that a walk of it follows
// none: rclone shows a link as what it leads to, and would walk into a linked folder.
enum class SftpLinks { Shown, Skipped };
std::string sftpRoot(const RemoteMachine& machine, SftpLinks links = SftpLinks::Shown);
// Seconds since the epoch of an RFC 3339 time ("2026-12-13T14:33:36.5+01:00"), fractions dropped.
// Throws std::invalid_argument for any other text.
std::int64_t rcloneTimeSeconds(const std::string& text);
// A failure of machine from rclone's error text and the HTTP status of its answer (0 when there was
// none), classified and told in plain words that name the node; rclone's text itself is not shown
// beyond the last short cause of an error no rule knows.
RemoteFailure rcloneFailure(const RemoteMachine& machine, const std::string& error, long httpStatus);
// A failure of machine that the link finds itself before asking rclone (a key file it cannot read,
// no key to offer), told as rclone's refusal of the same kind is. Throws std::logic_error for a kind
// no rule gives.
RemoteFailure failureOfKind(const RemoteMachine& machine, RemoteFailure::Kind kind);

} // namespace engine
