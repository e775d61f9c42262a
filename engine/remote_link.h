#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/directory_listing.h"
#include "engine/work_hooks.h"
#include "protocol/node_file.h"

namespace engine {

// A machine that serves a node over SFTP, as the node's file names it.
struct RemoteMachine
{
    std::string node; // the node's name, for messages
    std::string host;
    int port = 22;
    std::string user;
    std::string keyFile;        // host path of the private key; empty: the user's SSH agent
    std::string knownHostsFile; // host path; the machine's key is always checked against it
    int transfersAtOnce = protocol::DefaultMachineTransfersAtOnce; // copies to or from it at once
};

// One end of a transfer: a file on a machine, or (machine null) a file of this host, which is only
// ever the engine's own staging directory, never a node's folder.
struct TransferEnd
{
    const RemoteMachine* machine = nullptr;
    std::string path; // absolute: "/srv/mox/c/reports/q1.txt"
};

// A failure the transport reports, classified as far as its text tells.
class RemoteFailure : public std::runtime_error
{
  public:
    enum class Kind {
        Unreachable,
        AuthenticationRefused, // the machine refused the key offered
        KeyFileUnusable,       // the key file named is missing or cannot be read
        NoKeyOffered,          // no key file named and no SSH agent to offer a key
        HostKeyMismatch,
        NotFound,
        ListingTooLarge, // the answer to a listing passed the transport's bound; its text names it
        Other
    };

    RemoteFailure(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

  private:
    Kind m_kind;
};

// The engine's link to remote machines. Every call blocks until its work is done and throws
// RemoteFailure for what the transport refuses. Paths are UTF-8 (basics::isUtf8): a link may refuse
// any other, and an entry whose name it cannot give as it is comes marked ListingEntry::nameLost. An
// implementation takes calls from several threads at once, any of them in any mix: the engine lists, renames
// and deletes on its own thread while copies run on workers, and a call never waits for another's work to
// end.
class RemoteLink
{
  public:
    virtual ~RemoteLink() = default;

    // The entries of a directory, unsorted and unfiltered (links as the transport shows them).
    // A missing directory is RemoteFailure::Kind::NotFound.
    virtual std::vector<ListingEntry> list(const RemoteMachine& machine, const std::string& directory) = 0;
    // The entry at path, or nothing when nothing stands there.
    virtual std::optional<ListingEntry> stat(const RemoteMachine& machine, const std::string& path) = 0;
    // Copies a file and its modification time to `to`, replacing what stands there (callers copy to
    // a hidden name and move it into place). Tells hooks.progress at least once a second and asks
    // hooks.stopRequested as often; on a stop the transfer is ended, its target removed, and
    // WorkStopped thrown.
    virtual void copy(const TransferEnd& from, const TransferEnd& to, const WorkHooks& hooks) = 0;
    // Renames a file within one machine, replacing what stands at `to`.
    virtual void move(const RemoteMachine& machine, const std::string& from, const std::string& to) = 0;
    // Deletes a file.
    virtual void remove(const RemoteMachine& machine, const std::string& path) = 0;
    // Deletes a folder and everything beneath it; a link inside is never followed (and may stay,
    // failing the call). Gives false, having deleted nothing, when the path is no folder of its own
    // (a link to one, say).
    virtual bool removeTree(const RemoteMachine& machine, const std::string& directory) = 0;
    // Makes a directory; its parent stands already (callers look first).
    virtual void makeDirectory(const RemoteMachine& machine, const std::string& path) = 0;

    // Every file and folder beneath directory at any depth, each with its path below directory as
    // its name (components joined by "/": "a/b/c.txt"); links are neither followed nor shown. Folders
    // come before what they hold. A missing directory is RemoteFailure::Kind::NotFound. Names the
    // transport cannot give as they are come marked nameLost, as list marks them.
    virtual std::vector<ListingEntry> listTree(const RemoteMachine& machine,
                                               const std::string& directory) = 0;
    // Copies the files named (paths below from.path, "/" between components, exactly as listTree gives
    // them) from the folder from into the folder to, which is made with the folders on the way as needed,
    // each file with its modification time; up to the machine's transfersAtOnce at once. One end may be
    // this host (machine null: a folder of the engine's staging). What stands at to is replaced (callers
    // copy into a fresh hidden staging folder). Tells hooks.progress at least once a second (bytes and
    // files done of the named files' totals, the file being copied now); on a stop the transfer is ended
    // and WorkStopped thrown (what it wrote stays: the caller removes its staging folder). A file that
    // fails does not fail the call unless nothing could be copied at all (the machine unreachable, the
    // key refused, ... thrown as RemoteFailure as copy throws): callers compare the target with what they
    // asked for.
    virtual void copyFiles(const TransferEnd& from, const TransferEnd& to,
                           const std::vector<std::string>& files, const WorkHooks& hooks) = 0;
    // Renames the folder from to `to` on one machine; nothing stands at `to` (callers look first).
    virtual void moveDirectory(const RemoteMachine& machine, const std::string& from,
                               const std::string& to) = 0;
};

} // namespace engine
