/*
 * Implements the three-slot cache ring and the five rings of CacheRings. record advances the index
 * and then fills that slot, so find can walk from the newest slot back to the oldest. clear
 * empties every slot and resets the index. forget empties only the slots whose columns a predicate
 * picks and leaves the index alone. CacheRings::clear and CacheRings::forget pass each call on to
 * every ring in turn.
 */
#include "databank/cache_rings.h"

#include "databank/text.h"

namespace databank {

template <typename Columns> void CacheRing<Columns>::record(const TakenStamp& stamp, Columns columns)
{
    // The index wraps, so 2 becomes 0, and the oldest of the three entries is overwritten.
    m_index = (m_index + 1) % slotCount;
    m_slots[m_index] = Slot{stamp.stamp, stamp.settled, std::move(columns)};
}

template <typename Columns>
const Columns* CacheRing<Columns>::find(const FileStamp& stamp,
                                        const std::function<bool(const Columns&)>& matches) const
{
    // Two slots can match only when two versions of a file shared a stamp; the newest holds the
    // later version.
    for (std::size_t age = 0; age < slotCount; ++age) {
        // Age 0 is the slot just recorded. Adding slotCount before subtracting keeps the unsigned
        // index from going below zero. For example, index 0 at age 1 gives (0 + 3 - 1) % 3 = slot
        // 2.
        const Slot& slot = m_slots[(m_index + slotCount - age) % slotCount];
        if (slot.settled && slot.stamp == stamp && matches(slot.columns))
            return &slot.columns;
    }
    return nullptr;
}

template <typename Columns> void CacheRing<Columns>::clear()
{
    // After this the next record lands in slot 1.
    m_slots = {};
    m_index = 0;
}

template <typename Columns>
void CacheRing<Columns>::forget(const std::function<bool(const Columns&)>& belongs)
{
    for (Slot& slot : m_slots) {
        // An emptied slot has no stamp and is not settled, so find passes over it.
        if (belongs(slot.columns))
            slot = Slot{};
    }
}

template class CacheRing<EntryColumns>;
template class CacheRing<SerialColumns>;
template class CacheRing<LineColumns>;
template class CacheRing<LineCountColumns>;

void CacheRings::clear()
{
    read.clear();
    write.clear();
    serial.clear();
    line.clear();
    lineCount.clear();
}

void CacheRings::forget(const std::string& text)
{
    // The read and write rings share one predicate because both hold EntryColumns.
    const auto is = [&text](const std::string& column) { return upperCase(trimBlanks(column)) == text; };
    const auto entryBelongs = [&is](const EntryColumns& c) { return is(c.path) || is(c.key); };
    read.forget(entryBelongs);
    write.forget(entryBelongs);
    serial.forget([&is](const SerialColumns& c) { return is(c.name) || is(c.prefix); });
    line.forget([&is](const LineColumns& c) { return is(c.name) || is(c.entry.Key); });
    lineCount.forget([&is](const LineCountColumns& c) { return is(c.name); });
}

} // namespace databank
