#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine {

// A remote machine a transfer reaches, with the most transfers the machine's node allows at once.
struct MachineShare
{
    std::string machine; // "host:port", the host in lower case
    int limit = 1;
};

// How many transfers run at once: at most a total, and on each remote machine at most its limit.
class TransferSlots
{
  public:
    explicit TransferSlots(int total) : m_total(total) {}

    // Whether one more transfer reaching machines may start now.
    bool free(const std::vector<MachineShare>& machines) const;
    void take(const std::vector<MachineShare>& machines);
    void give(const std::vector<MachineShare>& machines);
    int running() const { return m_running; }

  private:
    int m_total;
    int m_running = 0;
    std::map<std::string, int> m_perMachine;
};

} // namespace engine
