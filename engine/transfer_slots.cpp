/*
 * Counts running transfers against a total and a limit per machine: free checks whether one more
 * fits, take counts it in and give counts it out, so each take must be matched by one give with
 * the same machines.
 */
#include "engine/transfer_slots.h"

#include <algorithm>

namespace engine {

bool TransferSlots::free(const std::vector<MachineShare>& machines) const
{
    if (m_running >= m_total)
        return false;
    return std::all_of(machines.begin(), machines.end(), [&](const MachineShare& share) {
        const auto found = m_perMachine.find(share.machine);
        return found == m_perMachine.end() || found->second < share.limit;
    });
}

void TransferSlots::take(const std::vector<MachineShare>& machines)
{
    ++m_running;
    for (const MachineShare& share : machines)
        ++m_perMachine[share.machine];
}

void TransferSlots::give(const std::vector<MachineShare>& machines)
{
    --m_running;
    for (const MachineShare& share : machines) {
        // Dropping a machine at zero keeps the map to machines with transfers running; free treats
        // an absent machine as having none.
        if (--m_perMachine[share.machine] <= 0)
            m_perMachine.erase(share.machine);
    }
}

} // namespace engine
