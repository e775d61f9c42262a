#include "engine/partial_files.h"

#include <algorithm>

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

constexpr std::string_view PartialSuffix = ".mox-part";

// Each partial file is two lines, its node and then its path on the node: "Node=node-a" and
// "Partial=C:\d\.b.txt.mox-part".
constexpr const char* NodeKey = "Node";
constexpr const char* PartialKey = "Partial";

} // namespace

PartialFiles::PartialFiles(const platform::Services& services, std::string recordPath)
    : m_data(std::make_unique<databank::Data>(services)), m_path(std::move(recordPath))
{
    std::string node;
    for (const databank::LineEntry& entry : m_data->Entries(m_path)) {
        if (databank::equalsIgnoringCase(entry.Key, NodeKey))
            node = entry.Value;
        else if (databank::equalsIgnoringCase(entry.Key, PartialKey) && !node.empty())
            m_entries.push_back({node, basics::WindowsPath(entry.Value)});
    }
}

std::string PartialFiles::partialName(const std::string& target, int attempt)
{
    std::string name = "." + target + std::string(PartialSuffix);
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
    return rest.size() > PartialSuffix.size() + 1 && rest.front() == '.' && rest.ends_with(PartialSuffix);
}

PartialFiles::~PartialFiles() = default;

void PartialFiles::note(const std::string& node, const basics::WindowsPath& partial)
{
    const std::lock_guard lock(m_mutex);
    m_entries.push_back({node, partial});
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
        if (!entry.path.isAbsolute() || entry.path.isRoot() || !isPartialName(entry.path.fileName())) {
            lines.push_back("left " + where + ": not a partial file's name");
            continue;
        }
        try {
            const Node node = nodes.find(entry.node);
            if (node.machine) {
                const RemoteLocation partial = nodes.locateRemote(node, entry.path);
                try {
                    const auto found = link.stat(partial.machine, partial.remotePath.text());
                    if (found && !found->isDirectory) {
                        link.remove(partial.machine, partial.remotePath.text());
                        lines.push_back("removed the partial file " + where + " of an earlier copy");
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
            if (tree->removeIfRegular(entry.path.components()))
                lines.push_back("removed the partial file " + where + " of an earlier copy");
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
    }
    m_data->RewriteLines(
        m_path, [](const std::string&) { return false; }, lines);
}

} // namespace engine
