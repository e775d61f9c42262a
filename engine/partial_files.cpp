#include "engine/partial_files.h"

#include <algorithm>
#include <cstdint>

#include "databank/data.h"
#include "databank/text.h"
#include "engine/node_map.h"
#include "engine/node_path.h"
#include "engine/remote_actions.h"
#include "engine/request_failure.h"
#include "platform/confined_tree.h"
#include "platform/failure.h"

namespace engine {

namespace {

constexpr std::string_view PartialStart = ".mox-part-";
constexpr std::size_t HashDigits = 16;
// Engines before wrote ".<target>.mox-part": the record of one may still name such files.
constexpr std::string_view OldPartialSuffix = ".mox-part";

// Each partial file is three lines, its node, its path on the node and the target it is written
// for: "Node=node-a", "Partial=C:\d\.mox-part-0123456789abcdef" and "Target=C:\d\b.txt". A record
// of an engine before has no target lines.
constexpr const char* NodeKey = "Node";
constexpr const char* PartialKey = "Partial";
constexpr const char* TargetKey = "Target";

// 64-bit FNV-1a: small, fixed across builds and platforms.
std::uint64_t nameHash(std::string_view name)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

PartialFiles::PartialFiles(const platform::Services& services, std::string recordPath)
    : m_data(std::make_unique<databank::Data>(services)), m_path(std::move(recordPath))
{
    std::string node;
    for (const databank::LineEntry& entry : m_data->Entries(m_path)) {
        if (databank::equalsIgnoringCase(entry.Key, NodeKey))
            node = entry.Value;
        else if (databank::equalsIgnoringCase(entry.Key, PartialKey) && !node.empty())
            m_entries.push_back({node, basics::WindowsPath(entry.Value), {}});
        else if (databank::equalsIgnoringCase(entry.Key, TargetKey) && !m_entries.empty())
            m_entries.back().target = basics::WindowsPath(entry.Value);
    }
}

std::string PartialFiles::partialName(const std::string& target, int attempt)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string name(PartialStart);
    const std::uint64_t hash = nameHash(target);
    for (int shift = 60; shift >= 0; shift -= 4)
        name += Digits[(hash >> shift) & 0xF];
    return attempt == 0 ? name : name + "." + std::to_string(attempt);
}

bool PartialFiles::isPartialName(const std::string& name)
{
    std::string_view rest = name;
    const std::size_t lastDot = rest.rfind('.');
    if (lastDot != std::string_view::npos && lastDot + 1 < rest.size() &&
        std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(lastDot) + 1, rest.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        rest = rest.substr(0, lastDot);
    if (rest.starts_with(PartialStart) && rest.size() == PartialStart.size() + HashDigits)
        return std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(PartialStart.size()), rest.end(),
                           isHexDigit);
    return rest.size() > OldPartialSuffix.size() + 1 && rest.front() == '.' &&
           rest.ends_with(OldPartialSuffix);
}

PartialFiles::~PartialFiles() = default;

void PartialFiles::note(const std::string& node, const basics::WindowsPath& partial,
                        const basics::WindowsPath& target)
{
    const std::lock_guard lock(m_mutex);
    m_entries.push_back({node, partial, target});
    try {
        save();
    } catch (...) {
        m_entries.pop_back();
        throw;
    }
}

void PartialFiles::forget(const std::string& node, const basics::WindowsPath& partial)
{
    const std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.node == node && entry.path == partial;
    });
    if (found == m_entries.end())
        return;
    m_entries.erase(found);
    try {
        save();
    } catch (const platform::Failure&) {
        // The next start finds the file gone, or removes it.
    }
}

std::vector<std::string> PartialFiles::removeLeftOver(NodeMap& nodes, RemoteLink& link)
{
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    std::vector<Entry> unreached; // on machines that could not be reached: tried again next start
    for (const Entry& entry : m_entries) {
        const std::string where = nodePathText(entry.path) + " on " + entry.node;
        const std::string ofCopy =
            " of an earlier copy" + (entry.target.isEmpty() ? "" : " to " + nodePathText(entry.target));
        if (!entry.path.isAbsolute() || entry.path.isRoot() || !isPartialName(entry.path.fileName())) {
            lines.push_back("left " + where + ": not a partial file's name");
            continue;
        }
        // Only today's engines stage folders, under today's names: a folder at a name of the older
        // form is no staging of ours.
        const bool maybeStaging = entry.path.fileName().starts_with(PartialStart);
        try {
            const Node node = nodes.find(entry.node);
            if (node.machine) {
                const RemoteLocation partial = nodes.locateRemote(node, entry.path);
                try {
                    const auto found = link.stat(partial.machine, partial.remotePath.text());
                    if (found && !found->isDirectory) {
                        link.remove(partial.machine, partial.remotePath.text());
                        lines.push_back("removed the partial file " + where + ofCopy);
                    } else if (found && maybeStaging &&
                               link.removeTree(partial.machine, partial.remotePath.text())) {
                        lines.push_back("removed the staging folder " + where + ofCopy);
                    }
                } catch (const RemoteFailure& failure) {
                    unreached.push_back(entry);
                    lines.push_back("left the partial file " + where +
                                    " for the next start: " + inWords(partial.machine, failure).what());
                } catch (const WorkStopped&) {
                    // The engine stops while the machine keeps it waiting: tried at the next start.
                    unreached.push_back(entry);
                    lines.push_back("left the partial file " + where +
                                    " for the next start: the engine stops");
                }
                continue;
            }
            const auto tree = nodes.treeOf(node, entry.path.drive());
            const auto found = tree->find(entry.path.components());
            if (found && found->type == platform::EntryType::Directory) {
                // A folder job's staging: found through no link, as every walk beneath the tree.
                if (maybeStaging && tree->removeTree(entry.path.components(), [] { return false; }))
                    lines.push_back("removed the staging folder " + where + ofCopy);
            } else if (tree->removeIfRegular(entry.path.components())) {
                lines.push_back("removed the partial file " + where + ofCopy);
            }
        } catch (const std::runtime_error& failure) {
            lines.push_back("left the partial file " + where + ": " + failure.what());
        }
    }
    if (m_entries.size() != unreached.size()) {
        m_entries = std::move(unreached);
        save();
    }
    return lines;
}

void PartialFiles::save()
{
    std::vector<std::string> lines;
    for (const Entry& entry : m_entries) {
        lines.push_back(std::string(NodeKey) + "=" + entry.node);
        lines.push_back(std::string(PartialKey) + "=" + nodePathText(entry.path));
        // Only for the log: a target whose name would break the line is left out.
        const std::string target = nodePathText(entry.target);
        if (!entry.target.isEmpty() && target.find_first_of("\r\n") == std::string::npos)
            lines.push_back(std::string(TargetKey) + "=" + target);
    }
    m_data->RewriteLines(
        m_path, [](const std::string&) { return false; }, lines);
}

} // namespace engine
