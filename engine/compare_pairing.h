#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/transfer_plan.h"
#include "protocol/compare_rows.h"

namespace engine {

// Whether two files of one size and time hold the same bytes; nothing when it is not asked.
using SameBytes = std::function<std::optional<bool>(const TreeItem& left, const TreeItem& right)>;

// The rows of a compare of two walked trees (paths below each side's top): one sort of each side and
// one merge. Names pair regardless of case, as Windows paths name them; a pair whose names differ
// only in case is one row named as the left names it, and what a folder holds is named below its
// folder's row. Where a side holds several names that differ
// only in case and the other side holds one of them too, every one of them is a row of its own, a
// Clash (an exact match on both sides shares its row). Rows come sorted by path, components compared
// regardless of case, a folder's row before what it holds; paths are joined by "\". sameBytes, when
// given, is asked for each pair of files of one size and time.
std::vector<protocol::CompareRow> pairTrees(const std::vector<TreeItem>& left,
                                            const std::vector<TreeItem>& right,
                                            const SameBytes& sameBytes = {});

} // namespace engine
