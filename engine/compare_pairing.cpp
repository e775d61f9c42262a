#include "engine/compare_pairing.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <numeric>
#include <string>
#include <unordered_map>

#include "basics/name_match.h"

namespace engine {

namespace {

// A side's items in the order rows take: by the path folded to one case, with the separator below
// every byte of a name so that components compare one by one; the exact path breaks ties.
struct SortedSide
{
    explicit SortedSide(const std::vector<TreeItem>& side)
        : items(side), keys(side.size()), order(side.size())
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            keys[i] = basics::foldedCase(items[i].path);
            std::replace(keys[i].begin(), keys[i].end(), '/', '\0');
        }
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            if (const int byKey = keys[a].compare(keys[b]); byKey != 0)
                return byKey < 0;
            return items[a].path < items[b].path;
        });
    }

    // The end of the run of items from at that share its key.
    std::size_t runEnd(std::size_t at) const
    {
        std::size_t end = at + 1;
        while (end < order.size() && keys[order[end]] == keys[order[at]])
            ++end;
        return end;
    }

    const std::string& keyAt(std::size_t at) const { return keys[order[at]]; }
    const TreeItem& itemAt(std::size_t at) const { return items[order[at]]; }

    const std::vector<TreeItem>& items;
    std::vector<std::string> keys;
    std::vector<std::size_t> order;
};

protocol::CompareSide sideOf(const TreeItem* item)
{
    if (!item)
        return {};
    return {true, item->isDirectory, item->isDirectory ? 0 : item->size, item->modifiedSeconds};
}

class Pairing
{
  public:
    Pairing(const SameBytes& sameBytes, std::vector<protocol::CompareRow>& rows)
        : m_sameBytes(sameBytes), m_rows(rows)
    {
    }

    // One row of the items of key, either of which may be missing.
    void add(const std::string& key, const TreeItem* left, const TreeItem* right, bool clash)
    {
        protocol::CompareRow row{rowPath(key, left ? left->path : right->path),
                                 protocol::CompareKind::Identical, sideOf(left), sideOf(right)};
        if ((left && left->isDirectory) || (right && right->isDirectory))
            m_folders.try_emplace(key, row.path);
        if (clash) {
            row.kind = protocol::CompareKind::Clash;
        } else {
            std::optional<bool> same;
            const bool compared =
                left && right && !left->isDirectory && !right->isDirectory && left->size == right->size &&
                std::llabs(left->modifiedSeconds - right->modifiedSeconds) <= protocol::SameTimeSeconds;
            if (compared && m_sameBytes)
                same = m_sameBytes(*left, *right);
            row.kind = protocol::classifyPair(row.left, row.right, same);
        }
        m_rows.push_back(std::move(row));
    }

    // Names of one key on both sides, several on at least one: every name a Clash row of its own,
    // an exact match on both sides sharing one.
    void addClashes(const SortedSide& left, std::size_t l, std::size_t lEnd, const SortedSide& right,
                    std::size_t r, std::size_t rEnd)
    {
        const std::string& key = left.keyAt(l);
        while (l < lEnd || r < rEnd) {
            const TreeItem* a = l < lEnd ? &left.itemAt(l) : nullptr;
            const TreeItem* b = r < rEnd ? &right.itemAt(r) : nullptr;
            if (a && b && a->path == b->path) {
                add(key, a, b, true);
                ++l;
                ++r;
            } else if (a && (!b || a->path < b->path)) {
                add(key, a, nullptr, true);
                ++l;
            } else {
                add(key, nullptr, b, true);
                ++r;
            }
        }
    }

  private:
    // The row's path: its name below its folder's row, so that what a folder holds is named below
    // the folder as its row names it, whichever side spells it so.
    std::string rowPath(const std::string& key, const std::string& treePath) const
    {
        const std::size_t slash = treePath.rfind('/');
        if (slash == std::string::npos)
            return treePath;
        const std::string name = treePath.substr(slash + 1);
        const auto folder = m_folders.find(key.substr(0, key.rfind('\0')));
        std::string path = folder != m_folders.end() ? folder->second + "\\" + name : treePath;
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    const SameBytes& m_sameBytes;
    std::vector<protocol::CompareRow>& m_rows;
    std::unordered_map<std::string, std::string> m_folders; // the row path of each folder, by its key
};

} // namespace

std::vector<protocol::CompareRow> pairTrees(const std::vector<TreeItem>& left,
                                            const std::vector<TreeItem>& right, const SameBytes& sameBytes)
{
    const SortedSide leftSide(left);
    const SortedSide rightSide(right);
    std::vector<protocol::CompareRow> rows;
    rows.reserve(std::max(left.size(), right.size()));
    Pairing pairing(sameBytes, rows);
    std::size_t l = 0;
    std::size_t r = 0;
    while (l < left.size() || r < right.size()) {
        int order = 0; // below 0: the left's key comes first
        if (l == left.size())
            order = 1;
        else if (r == right.size())
            order = -1;
        else
            order = leftSide.keyAt(l).compare(rightSide.keyAt(r));
        if (order < 0) {
            const std::size_t end = leftSide.runEnd(l);
            for (; l < end; ++l)
                pairing.add(leftSide.keyAt(l), &leftSide.itemAt(l), nullptr, false);
        } else if (order > 0) {
            const std::size_t end = rightSide.runEnd(r);
            for (; r < end; ++r)
                pairing.add(rightSide.keyAt(r), nullptr, &rightSide.itemAt(r), false);
        } else {
            const std::size_t lEnd = leftSide.runEnd(l);
            const std::size_t rEnd = rightSide.runEnd(r);
            if (lEnd - l == 1 && rEnd - r == 1)
                pairing.add(leftSide.keyAt(l), &leftSide.itemAt(l), &rightSide.itemAt(r), false);
            else
                pairing.addClashes(leftSide, l, lEnd, rightSide, r, rEnd);
            l = lEnd;
            r = rEnd;
        }
    }
    return rows;
}

} // namespace engine
