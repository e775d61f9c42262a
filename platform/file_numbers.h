#pragma once

#include <mutex>
#include <set>

namespace platform {

class FileNumbers;

// A held file number; gives the number back when destroyed.
class FileNumber
{
  public:
    FileNumber(FileNumbers& owner, int number) : m_owner(&owner), m_number(number) {}
    FileNumber(FileNumber&& other) noexcept;
    FileNumber& operator=(FileNumber&& other) noexcept;
    FileNumber(const FileNumber&) = delete;
    FileNumber& operator=(const FileNumber&) = delete;
    ~FileNumber();

    int number() const { return m_number; }
    // Gives the number back to its owner now, for the next file to take; number() still says it.
    void giveBack();

  private:
    FileNumbers* m_owner;
    int m_number;
};

// The program's file numbers: each open file holds the lowest number from 1 that no other open
// file holds. Safe for several threads: the engine's workers open files beside its loop.
class FileNumbers
{
  public:
    FileNumber acquire();
    // The number the next acquire() would give.
    int lowestFree() const;

  private:
    friend class FileNumber;
    void release(int number);
    int lowestFreeLocked() const;

    mutable std::mutex m_mutex;
    std::set<int> m_held;
};

} // namespace platform
