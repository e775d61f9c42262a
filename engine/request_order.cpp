/*
 * Turns a request into the paths it reads or writes, each as a case-folded node and case-folded
 * components with the drive first, and decides from these whether a later request must wait for an
 * earlier one. claimsOf picks the paths by action, claimOf folds each, overlaps compares two
 * claims by prefix, and mustWaitFor tries every pair.
 */
#include "engine/request_order.h"

#include <algorithm>
#include <optional>

#include "basics/name_match.h"
#include "databank/text.h"
#include "engine/node_path.h"
#include "engine/request_failure.h"

namespace engine {

namespace {

PathClaim claimOf(const std::string& node, const std::string& path)
{
    PathClaim claim{basics::foldedCase(databank::trimBlanks(node)), {}};
    try {
        const basics::WindowsPath parsed = parseNodePath(path);
        // The drive is the first component, so "C:\a\b" gives "c:", "a", "b", and paths on
        // different drives differ at once.
        claim.components.push_back(basics::foldedCase(std::string(1, parsed.drive()) + ":"));
        for (const std::string& component : parsed.components())
            claim.components.push_back(basics::foldedCase(component));
    } catch (const RequestFailure&) {
        // An unparsable path becomes one component holding its whole folded text.
        claim.components.push_back(basics::foldedCase(path));
    }
    return claim;
}

} // namespace

std::vector<PathClaim> claimsOf(const protocol::Request& request, const std::string& shownNode)
{
    // Sources naming no node of their own fall back to this target node, which falls back to the
    // shown node.
    const std::string toNode = request.toName.value_or(shownNode);
    std::vector<PathClaim> claims;
    const auto add = [&](const std::string& node, const std::optional<std::string>& path) {
        if (path)
            claims.push_back(claimOf(node, *path));
    };
    switch (request.action) {
    case protocol::Action::CallDirectory:
        break;
    case protocol::Action::Copy:
    case protocol::Action::Move:
    case protocol::Action::Compare:
    case protocol::Action::CompareFolders:
    case protocol::Action::SyncFolders:
        add(request.fromName.value_or(toNode), request.fromPath);
        for (const std::string& path : request.morePaths)
            add(request.fromName.value_or(toNode), path);
        add(toNode, request.toPath);
        break;
    case protocol::Action::Rename:
        add(toNode, request.fromPath);
        add(toNode, request.toPath);
        break;
    case protocol::Action::Delete:
        add(toNode, request.toPath);
        for (const std::string& path : request.morePaths)
            add(toNode, path);
        break;
    case protocol::Action::MakeDirectory:
        add(toNode, request.toPath);
        break;
    }
    return claims;
}

bool overlaps(const PathClaim& a, const PathClaim& b)
{
    if (a.node != b.node)
        return false;
    // Comparing only the shorter length makes a prefix an overlap: "c:","a" overlaps "c:","a","b",
    // while "c:","a" and "c:","ab" differ.
    const std::size_t shared = std::min(a.components.size(), b.components.size());
    return std::equal(a.components.begin(), a.components.begin() + static_cast<std::ptrdiff_t>(shared),
                      b.components.begin());
}

bool mustWaitFor(const std::vector<PathClaim>& later, const std::vector<PathClaim>& earlier)
{
    // One overlapping pair is enough; a request with no claims never waits, and none waits for it.
    return std::any_of(later.begin(), later.end(), [&](const PathClaim& one) {
        return std::any_of(earlier.begin(), earlier.end(),
                           [&](const PathClaim& other) { return overlaps(one, other); });
    });
}

} // namespace engine
