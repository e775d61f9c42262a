#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "databank/file_stamp.h"
#include "databank/line_entry.h"

namespace databank {

// A ring of three slots. Recording moves the ring index on first and then fills the slot it names,
// so the first entry of a run lands in slot 1 and each new entry replaces the oldest.
template <typename Columns> class CacheRing
{
  public:
    static constexpr std::size_t slotCount = 3;

    struct Slot
    {
        std::optional<FileStamp> stamp; // none in a slot never filled or emptied
        bool settled = false;           // see TakenStamp
        Columns columns;
    };

    void record(const TakenStamp& stamp, Columns columns);
    // The columns of the newest slot that holds stamp, was recorded under a settled stamp and whose
    // columns match; nothing when none does.
    const Columns* find(const FileStamp& stamp, const std::function<bool(const Columns&)>& matches) const;
    // Empties every slot and sets the index to 0.
    void clear();
    // Empties the slots whose columns belong; the index stays.
    void forget(const std::function<bool(const Columns&)>& belongs);

    std::size_t index() const { return m_index; }
    const Slot& slot(std::size_t number) const { return m_slots.at(number); }

  private:
    std::array<Slot, slotCount> m_slots;
    std::size_t m_index = 0;
};

// ReadCache and WriteCache: the databank by its resolved path.
struct EntryColumns
{
    std::string path;
    std::string key;
    std::string value;
};

// SerialCache: the databank by its name as the caller passed it, likewise the prefix.
struct SerialColumns
{
    std::string name;
    std::string prefix;
    std::int32_t number = 0;
};

struct LineColumns
{
    std::string name;
    std::int32_t number = 0;
    LineEntry entry;
};

struct LineCountColumns
{
    std::string name;
    std::int32_t count = 0;
};

struct CacheRings
{
    CacheRing<EntryColumns> read;
    CacheRing<EntryColumns> write;
    CacheRing<SerialColumns> serial;
    CacheRing<LineColumns> line;
    CacheRing<LineCountColumns> lineCount;

    void clear();
    // Empties the slots of every ring whose identifying columns, trimmed and upper-cased, equal
    // text (already in that form).
    void forget(const std::string& text);
};

} // namespace databank
