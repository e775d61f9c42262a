#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "engine/directory_listing.h"
#include "engine/file_actions.h"
#include "engine/node_map.h"
#include "engine/remote_link.h"
#include "engine/request_failure.h"
#include "engine/work_hooks.h"

namespace platform {
class Clock;
class ConfinedTree;
struct Services;
} // namespace platform

namespace engine {

class PartialFiles;

// The engine's own directory for files on their way to or from a remote machine: every upload is
// linked (or, where the system does not allow it, cloned, else copied) in here before it is sent, every
// download lands in here before it is moved (or, on another file system, copied) into its node. An
// upload's staged name shares its node file's contents (a clone its blocks): nothing writes through a
// staged name, it is only read and deleted.
// The transport is only ever handed paths in here, never in a node's folder, where a node's owner
// could swap a directory for a link between a check and the transport's open. Everything it does on
// this host goes through the services' file system.
class StagingArea
{
  public:
    // Makes the directory (Windows form; private to this user) if need be and removes the files an
    // earlier run left in it. Throws platform::Failure.
    StagingArea(const platform::Services& services, const std::string& directory);

    // A name for one transfer's file, free in this run; nothing is made yet.
    NodeLocation newFile();
    // A new, empty folder for one folder job's files, under a name free in this run.
    NodeLocation newFolder();
    // The host path of a staged file, for the transport.
    std::string hostPathOf(const NodeLocation& staged) const;
    // Removes a staged file, or a staged folder with everything in it, if it is there.
    void discard(const NodeLocation& staged);

  private:
    std::string m_hostDirectory;
    std::shared_ptr<platform::ConfinedTree> m_tree;
    std::atomic<std::uint64_t> m_next = 0; // transfers on several threads take names at once
};

// A location on any node.
using AnyLocation = std::variant<NodeLocation, RemoteLocation>;

// The file actions of requests that reach a remote node, through the link. A file reaches its
// final name on a remote machine only whole: it is written under a hidden partial name beside the
// target (recorded in the partials record, so that the next start removes what a killed engine
// left), checked against what stands at the target, and moved into place. Failures of the link
// become RequestFailure naming the node and the cause; a path the link cannot pass exactly (one that
// is not UTF-8) is refused in words before the link is asked.
//
// Every transfer through the link is bounded (TransferWatch): it fails naming the node once no byte
// has moved for noProgressLimit on the clock, and naming the file once it has moved, or written into
// staging, more bytes than its source had when it was looked at just before.
class RemoteActions
{
  public:
    // nodeCopies: the actions that write into local nodes (with their partials record);
    // partials: the same record, for the partial files on remote machines.
    RemoteActions(RemoteLink& link, StagingArea& staging, FileActions& nodeCopies, PartialFiles* partials,
                  platform::Clock& clock, std::chrono::seconds noProgressLimit);

    void setHooks(const WorkHooks& hooks);

    ListedDirectory list(const RemoteLocation& directory, const ListingBounds& bounds);
    // Local -> remote: the source is linked, cloned or copied (confined) into staging, sent from there;
    // its progress is one figure over both that never goes back (a copy counts as much as the send).
    void upload(const NodeLocation& from, const RemoteLocation& to, Replace replace);
    // Remote -> local: fetched into staging, then moved on (confined) into the node where both lie on
    // one file system, else copied; refused first when the size listed would leave less than the
    // reserve free in staging or on the node's drive.
    void download(const RemoteLocation& from, const NodeLocation& to, Replace replace);
    // Remote -> remote, on one machine or between two.
    void copy(const RemoteLocation& from, const RemoteLocation& to, Replace replace);
    // Within one drive of one remote node.
    void rename(const RemoteLocation& from, const RemoteLocation& to, Replace replace);
    // A file, or a folder and everything beneath it (links inside never followed); the drive's own
    // folder is refused.
    void remove(const RemoteLocation& location);
    // One new directory, in a directory that stands; refused when anything stands at its name.
    void makeDirectory(const RemoteLocation& directory);
    // By size and modification time: contents are not read across machines.
    std::string compare(const AnyLocation& a, const AnyLocation& b);

    // The files named (below from's folder) copied by one transfer of the link into the folder to, under
    // the bounds every transfer has: stopped and failed in words naming the node once no byte moved
    // for the limit, or once more than bytes (what the files had when listed) moved. what names the
    // files in those words.
    void copyFilesWatched(const TransferEnd& from, const TransferEnd& to, const std::vector<std::string>& files,
                          std::uint64_t bytes, const std::string& what, const WorkHooks& hooks);
    // What a folder job reaches through this object.
    RemoteLink& link() { return m_link; }
    StagingArea& staging() { return m_staging; }
    PartialFiles* partials() { return m_partials; }
    FileActions& nodeCopies() { return m_nodeCopies; }
    const WorkHooks& hooks() const { return m_hooks; }

  private:
    ListingEntry requireFile(const RemoteLocation& file);
    // Refuses a target that is a directory or whose directory does not exist, and (with
    // Replace::Never) one that stands already.
    void requireTargetPlace(const RemoteLocation& target, Replace replace);
    // Copies from (source: what it is in messages; sourceSize: its size when looked at) to a hidden
    // name beside to and moves it into place, telling hooks how far it has got.
    void sendToPlace(const TransferEnd& from, const std::string& source, std::uint64_t sourceSize,
                     const RemoteLocation& to, Replace replace, const WorkHooks& hooks);
    // The link's copy under the bounds of a TransferWatch laid over hooks; a breach becomes
    // RequestFailure naming stalled (the machine that moves no byte) or source. writtenSize: see
    // TransferWatch.
    void watchedCopy(const TransferEnd& from, const TransferEnd& to, const RemoteMachine& stalled,
                     const std::string& source, std::uint64_t sourceSize, const WorkHooks& hooks,
                     std::function<std::optional<std::uint64_t>()> writtenSize = {});

    RemoteLink& m_link;
    StagingArea& m_staging;
    FileActions& m_nodeCopies;
    PartialFiles* m_partials;
    platform::Clock& m_clock;
    std::chrono::seconds m_noProgressLimit;
    WorkHooks m_hooks;
};

// "C:\a\b.txt on node-b": how messages name a remote location.
std::string describe(const RemoteLocation& location);
std::string describe(const AnyLocation& location);

// What the user is told of a failure of the link: the node and the cause, in words. The words for
// each kind the link tells apart are here, and only here; the link's own text is shown only for a
// failure of no such kind.
RequestFailure inWords(const RemoteMachine& machine, const RemoteFailure& failure);

} // namespace engine
