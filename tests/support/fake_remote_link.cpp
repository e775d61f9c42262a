/*
 * Plays remote machines with host directories. Each call records itself under the mutex, runs
 * beforeCall, turns a machine path into a host path by putting that host's root in front, and then
 * does the work with std::filesystem. Copies go through copyBlocks, which writes a few bytes at a
 * time, reports progress through the work hooks and asks the stop check after each block, so a
 * test can interrupt a transfer half way. Missing objects come out as RemoteFailure of kind
 * NotFound, and an unknown host as Unreachable.
 */
#include "tests/support/fake_remote_link.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/request_failure.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::int64_t secondsOf(const fs::path& path)
{
    // Converts the file time to the system clock and truncates it to whole seconds since the
    // epoch; a time 10.7 s after the epoch gives 10.
    return std::chrono::duration_cast<std::chrono::seconds>(
               fs::file_time_type::clock::to_sys(fs::last_write_time(path)).time_since_epoch())
        .count();
}

engine::ListingEntry entryOf(const fs::path& path)
{
    // A directory reports size 0, since file_size reports an error for anything but a regular
    // file.
    const bool directory = fs::is_directory(path);
    // Masking with perms::all (0777) keeps only the nine rwx bits and drops the set-uid, set-gid
    // and sticky bits.
    const auto permissions = static_cast<std::uint32_t>(fs::status(path).permissions() & fs::perms::all);
    return {path.filename().string(), directory, directory ? 0 : fs::file_size(path), secondsOf(path),
            permissions};
}

// An end of a transfer as a call records it.
std::string shown(const engine::TransferEnd& end)
{
    // A file on a machine shows as "host:path", and a host file as its bare path.
    return end.machine ? end.machine->host + ":" + end.path : end.path;
}

engine::RemoteFailure notFound(const std::string& path)
{
    return engine::RemoteFailure(engine::RemoteFailure::Kind::NotFound, "object not found: " + path);
}

} // namespace

void FakeRemoteLink::addMachine(const std::string& host, const std::string& root)
{
    const std::lock_guard lock(m_mutex);
    // A second call for the same host replaces its root.
    m_roots[host] = root;
}

std::vector<FakeRemoteLink::Call> FakeRemoteLink::calls() const
{
    const std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so a test can read while worker threads go on
    // recording.
    return m_calls;
}

std::string FakeRemoteLink::hostPathOf(const std::string& host, const std::string& path) const
{
    const std::lock_guard lock(m_mutex);
    const auto root = m_roots.find(host);
    if (root == m_roots.end())
        throw engine::RemoteFailure(engine::RemoteFailure::Kind::Unreachable, "no such host " + host);
    // No separator is added: root "/tmp/m1" and path "/srv/x" give "/tmp/m1/srv/x".
    return root->second + path;
}

std::string FakeRemoteLink::hostPathOf(const engine::TransferEnd& end) const
{
    // An end without a machine already holds a host path and is used as it stands.
    return end.machine ? hostPathOf(end.machine->host, end.path) : end.path;
}

void FakeRemoteLink::record(Call call)
{
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    // Outside the lock: a hook may take its time or look at the calls.
    if (beforeCall)
        beforeCall(call);
}

std::vector<engine::ListingEntry> FakeRemoteLink::list(const engine::RemoteMachine& machine,
                                                       const std::string& directory)
{
    // Recording comes first, so a call that then fails (unknown host, missing directory, a
    // throwing hook) still shows in calls().
    record({"list", {machine.host + ":" + directory}});
    const fs::path path = hostPathOf(machine.host, directory);
    if (!fs::is_directory(path))
        throw notFound(directory);
    std::vector<engine::ListingEntry> entries;
    // directory_iterator gives no set order, so list returns entries unsorted, unlike listTree.
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
        entries.push_back(entryOf(entry.path()));
    // The hook sees the whole vector and may add, drop or rename entries in place.
    if (amendListing)
        amendListing(entries);
    return entries;
}

std::optional<engine::ListingEntry> FakeRemoteLink::stat(const engine::RemoteMachine& machine,
                                                         const std::string& path)
{
    record({"stat", {machine.host + ":" + path}});
    const fs::path hostPath = hostPathOf(machine.host, path);
    // A missing path gives nothing rather than a failure; exists follows links, so a dangling link
    // also reads as missing.
    if (!fs::exists(hostPath))
        return std::nullopt;
    return entryOf(hostPath);
}

void FakeRemoteLink::copy(const engine::TransferEnd& from, const engine::TransferEnd& to,
                          const engine::WorkHooks& hooks)
{
    record({"copy", {shown(from), shown(to)}});
    // Both ends are resolved before the source is checked, so an unknown host at either end fails
    // as Unreachable ahead of any NotFound.
    const fs::path source = hostPathOf(from);
    const fs::path target = hostPathOf(to);
    if (!fs::is_regular_file(source))
        throw notFound(from.path);
    engine::TransferProgress progress;
    // The total is the source's size read once before copying, while bytesDone starts at zero.
    progress.bytesTotal = fs::file_size(source);
    try {
        copyBlocks(source.string(), target.string(), hooks, progress);
    } catch (const engine::WorkStopped&) {
        fs::remove(target);
        throw;
    }
}

void FakeRemoteLink::copyBlocks(const std::string& source, const std::string& target,
                                const engine::WorkHooks& hooks, engine::TransferProgress progress)
{
    {
        // The streams live in an inner scope, so the target is closed before its write time is
        // copied from the source.
        std::ifstream in(source, std::ios::binary);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        // With the default blockSize of 4, a 10-byte file is read as blocks of 4, 4 and 2 bytes.
        std::string block(blockSize, '\0');
        // The last short read fails, but gcount still holds its bytes, so the second condition
        // writes them; the next read yields 0 and ends the loop. An empty source makes no progress
        // call and no stop check.
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
            out.write(block.data(), in.gcount());
            // Flushing puts each block in the file before afterBlock runs, so the hook sees the
            // target grow block by block.
            out.flush();
            progress.bytesDone += static_cast<std::uint64_t>(in.gcount());
            // progress is taken by value and counts on from what the caller had done;
            // amendProgress changes only the copy that is reported, not the running count.
            hooks.progress(amendProgress ? amendProgress(progress) : progress);
            if (afterBlock)
                afterBlock(target);
            // The stop is asked only after a block is written and reported, so a non-empty copy
            // always reports at least one block.
            if (hooks.stopRequested())
                throw engine::WorkStopped();
        }
    }
    // Copying the source's modification time lets a later comparison by time see the target as
    // matching its source.
    fs::last_write_time(target, fs::last_write_time(source));
}

void FakeRemoteLink::move(const engine::RemoteMachine& machine, const std::string& from,
                          const std::string& to)
{
    record({"move", {machine.host + ":" + from, machine.host + ":" + to}});
    const fs::path source = hostPathOf(machine.host, from);
    // Only the source is checked here; unlike moveDirectory, the target is not looked at before
    // the rename.
    if (!fs::exists(source))
        throw notFound(from);
    fs::rename(source, hostPathOf(machine.host, to));
}

void FakeRemoteLink::remove(const engine::RemoteMachine& machine, const std::string& path)
{
    record({"remove", {machine.host + ":" + path}});
    const fs::path hostPath = hostPathOf(machine.host, path);
    // symlink_status does not follow links, so a link, even one to a file, counts as not found,
    // and so does a directory.
    if (!fs::is_regular_file(fs::symlink_status(hostPath)))
        throw notFound(path);
    fs::remove(hostPath);
}

bool FakeRemoteLink::removeTree(const engine::RemoteMachine& machine, const std::string& directory)
{
    record({"removeTree", {machine.host + ":" + directory}});
    const fs::path hostPath = hostPathOf(machine.host, directory);
    // A missing path is NotFound, while a file or a link gives false and removes nothing.
    if (!fs::exists(fs::symlink_status(hostPath)))
        throw notFound(directory);
    if (!fs::is_directory(fs::symlink_status(hostPath)))
        return false;
    fs::remove_all(hostPath); // takes links inside as links
    return true;
}

void FakeRemoteLink::makeDirectory(const engine::RemoteMachine& machine, const std::string& path)
{
    record({"mkdir", {machine.host + ":" + path}});
    // A false from create_directory becomes a RemoteFailure of kind Other.
    if (!fs::create_directory(hostPathOf(machine.host, path)))
        throw engine::RemoteFailure(engine::RemoteFailure::Kind::Other, path + " exists already");
}

std::vector<engine::ListingEntry> FakeRemoteLink::listTree(const engine::RemoteMachine& machine,
                                                           const std::string& directory)
{
    record({"listTree", {machine.host + ":" + directory}});
    const fs::path root = hostPathOf(machine.host, directory);
    if (!fs::is_directory(root))
        throw notFound(directory);
    std::vector<engine::ListingEntry> entries;
    // The iterator follows no link to a folder; links themselves are left out.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink())
            continue;
        engine::ListingEntry listed = entryOf(entry.path());
        // Names are paths relative to the listed directory with "/" between components, such as
        // "a/b.txt", rather than bare names as in list.
        listed.name = entry.path().lexically_relative(root).generic_string();
        entries.push_back(std::move(listed));
    }
    // Sorting makes the order independent of the iterator; the comparison is byte by byte, so
    // "a.txt" sorts before "a/b" because '.' comes before '/'.
    std::sort(entries.begin(), entries.end(),
              [](const engine::ListingEntry& a, const engine::ListingEntry& b) { return a.name < b.name; });
    return entries;
}

void FakeRemoteLink::copyFiles(const engine::TransferEnd& from, const engine::TransferEnd& to,
                               const std::vector<std::string>& files, const engine::WorkHooks& hooks)
{
    Call call{"copyFiles", {shown(from), shown(to)}};
    // The recorded paths are the source folder, the target folder, then every file named, in the
    // order given.
    call.paths.insert(call.paths.end(), files.begin(), files.end());
    record(std::move(call));
    const fs::path source = hostPathOf(from);
    const fs::path target = hostPathOf(to);
    if (!fs::is_directory(source))
        throw notFound(from.path);
    engine::TransferProgress progress;
    progress.filesTotal = files.size();
    for (const std::string& file : files) {
        // Bytes count only regular files, while filesTotal counts every name, so a skipped link or
        // missing file leaves filesDone below filesTotal.
        progress.bytesTotal +=
            fs::is_regular_file(fs::symlink_status(source / file)) ? fs::file_size(source / file) : 0;
    }
    for (const std::string& file : files) {
        // Besides copyBlocks's check after each block, the stop check runs before each file; files
        // already copied stay in place.
        if (hooks.stopRequested())
            throw engine::WorkStopped();
        if (!fs::is_regular_file(fs::symlink_status(source / file)))
            continue;
        // Parent folders are made as needed, so a nested name such as "a/b.txt" lands in place.
        fs::create_directories((target / file).parent_path());
        progress.currentFile = file;
        // copyBlocks gets progress by value, so bytesDone is advanced here by the file's size
        // afterwards. A WorkStopped from copyBlocks passes straight out, and the file being copied
        // stays as written so far.
        copyBlocks((source / file).string(), (target / file).string(), hooks, progress);
        progress.bytesDone += fs::file_size(source / file);
        ++progress.filesDone;
    }
    // A last report with no current file marks the end; it is sent even when no file was named.
    progress.currentFile.clear();
    hooks.progress(progress);
}

void FakeRemoteLink::moveDirectory(const engine::RemoteMachine& machine, const std::string& from,
                                   const std::string& to)
{
    record({"moveDirectory", {machine.host + ":" + from, machine.host + ":" + to}});
    const fs::path source = hostPathOf(machine.host, from);
    const fs::path target = hostPathOf(machine.host, to);
    // The source must be a directory itself, not a link to one.
    if (!fs::is_directory(fs::symlink_status(source)))
        throw notFound(from);
    // Anything standing at the target, even a dangling link, refuses the move.
    if (fs::exists(fs::symlink_status(target)))
        throw engine::RemoteFailure(engine::RemoteFailure::Kind::Other, to + " stands already");
    fs::rename(source, target);
}

} // namespace testsupport
