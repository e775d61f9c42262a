#include "tests/support/fake_remote_link.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/request_failure.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::int64_t secondsOf(const fs::path& path)
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               fs::file_time_type::clock::to_sys(fs::last_write_time(path)).time_since_epoch())
        .count();
}

engine::ListingEntry entryOf(const fs::path& path)
{
    const bool directory = fs::is_directory(path);
    const auto permissions = static_cast<std::uint32_t>(fs::status(path).permissions() & fs::perms::all);
    return {path.filename().string(), directory, directory ? 0 : fs::file_size(path), secondsOf(path),
            permissions};
}

engine::RemoteFailure notFound(const std::string& path)
{
    return engine::RemoteFailure(engine::RemoteFailure::Kind::NotFound, "object not found: " + path);
}

} // namespace

void FakeRemoteLink::addMachine(const std::string& host, const std::string& root)
{
    const std::lock_guard lock(m_mutex);
    m_roots[host] = root;
}

std::vector<FakeRemoteLink::Call> FakeRemoteLink::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

std::string FakeRemoteLink::hostPathOf(const std::string& host, const std::string& path) const
{
    const std::lock_guard lock(m_mutex);
    const auto root = m_roots.find(host);
    if (root == m_roots.end())
        throw engine::RemoteFailure(engine::RemoteFailure::Kind::Unreachable, "no such host " + host);
    return root->second + path;
}

std::string FakeRemoteLink::hostPathOf(const engine::TransferEnd& end) const
{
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
    record({"list", {machine.host + ":" + directory}});
    const fs::path path = hostPathOf(machine.host, directory);
    if (!fs::is_directory(path))
        throw notFound(directory);
    std::vector<engine::ListingEntry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
        entries.push_back(entryOf(entry.path()));
    if (amendListing)
        amendListing(entries);
    return entries;
}

std::optional<engine::ListingEntry> FakeRemoteLink::stat(const engine::RemoteMachine& machine,
                                                         const std::string& path)
{
    record({"stat", {machine.host + ":" + path}});
    const fs::path hostPath = hostPathOf(machine.host, path);
    if (!fs::exists(hostPath))
        return std::nullopt;
    return entryOf(hostPath);
}

void FakeRemoteLink::copy(const engine::TransferEnd& from, const engine::TransferEnd& to,
                          const engine::WorkHooks& hooks)
{
    const auto shown = [](const engine::TransferEnd& end) {
        return end.machine ? end.machine->host + ":" + end.path : end.path;
    };
    record({"copy", {shown(from), shown(to)}});
    const fs::path source = hostPathOf(from);
    const fs::path target = hostPathOf(to);
    if (!fs::is_regular_file(source))
        throw notFound(from.path);
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    const std::uint64_t total = fs::file_size(source);
    std::uint64_t done = 0;
    std::string block(blockSize, '\0');
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        out.write(block.data(), in.gcount());
        out.flush();
        done += static_cast<std::uint64_t>(in.gcount());
        const engine::TransferProgress progress{done, total, 0};
        hooks.progress(amendProgress ? amendProgress(progress) : progress);
        if (afterBlock)
            afterBlock(target.string());
        if (hooks.stopRequested()) {
            out.close();
            fs::remove(target);
            throw engine::WorkStopped();
        }
    }
    out.close();
    fs::last_write_time(target, fs::last_write_time(source));
}

void FakeRemoteLink::move(const engine::RemoteMachine& machine, const std::string& from,
                          const std::string& to)
{
    record({"move", {machine.host + ":" + from, machine.host + ":" + to}});
    const fs::path source = hostPathOf(machine.host, from);
    if (!fs::exists(source))
        throw notFound(from);
    fs::rename(source, hostPathOf(machine.host, to));
}

void FakeRemoteLink::remove(const engine::RemoteMachine& machine, const std::string& path)
{
    record({"remove", {machine.host + ":" + path}});
    const fs::path hostPath = hostPathOf(machine.host, path);
    if (!fs::is_regular_file(fs::symlink_status(hostPath)))
        throw notFound(path);
    fs::remove(hostPath);
}

bool FakeRemoteLink::removeTree(const engine::RemoteMachine& machine, const std::string& directory)
{
    record({"removeTree", {machine.host + ":" + directory}});
    const fs::path hostPath = hostPathOf(machine.host, directory);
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
    if (!fs::create_directory(hostPathOf(machine.host, path)))
        throw engine::RemoteFailure(engine::RemoteFailure::Kind::Other, path + " exists already");
}

} // namespace testsupport
