/*
 * Hands out the lowest free file number from a mutex-guarded ordered set. A FileNumber gives its
 * number back at most once, through giveBack, destruction or being assigned over; a moved-from one
 * has no owner and gives back nothing.
 */
#include "platform/file_numbers.h"

#include <utility>

namespace platform {

FileNumber::FileNumber(FileNumber&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_number(other.m_number)
{
}

FileNumber& FileNumber::operator=(FileNumber&& other) noexcept
{
    if (this != &other) {
        if (m_owner != nullptr)
            m_owner->release(m_number);
        m_owner = std::exchange(other.m_owner, nullptr);
        m_number = other.m_number;
    }
    return *this;
}

FileNumber::~FileNumber()
{
    if (m_owner != nullptr)
        m_owner->release(m_number);
}

void FileNumber::giveBack()
{
    if (m_owner != nullptr)
        std::exchange(m_owner, nullptr)->release(m_number);
}

FileNumber FileNumbers::acquire()
{
    const std::lock_guard lock(m_mutex);
    // Finding and inserting under the same lock keeps two threads from taking one number.
    const int number = lowestFreeLocked();
    m_held.insert(number);
    return FileNumber(*this, number);
}

int FileNumbers::lowestFree() const
{
    const std::lock_guard lock(m_mutex);
    return lowestFreeLocked();
}

int FileNumbers::lowestFreeLocked() const
{
    int number = 1;
    // The set is ordered, so the walk stops at the first gap: held {1, 2, 4} gives 3, and an empty
    // set gives 1.
    for (int held : m_held) {
        if (held != number)
            break;
        ++number;
    }
    return number;
}

void FileNumbers::release(int number)
{
    const std::lock_guard lock(m_mutex);
    m_held.erase(number);
}

} // namespace platform
