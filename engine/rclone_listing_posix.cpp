/*
 * Turns rclone's list answer into ListingEntry values while nlohmann::json's SAX parser streams
 * through the text, so no tree of the answer is built. ListingHandler tracks the nesting depth,
 * whether it is inside the "list" array, and which wanted key the next value belongs to. Each
 * item's name, IsDir, Size and ModTime are collected as their values arrive, and the entry is
 * pushed only when the item's object closes. readListingAnswer runs the parse and turns a parse
 * error into ListingAnswerUnreadable.
 */
#include "engine/rclone_listing.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/rclone_terms.h"

namespace engine {

namespace {

using json = nlohmann::json;

// nlohmann::json's SAX events of the answer, kept as entries. Depth 1 is the answer's object, 2 its
// list, 3 an item; values deeper than that are skipped whole.
class ListingHandler
{
  public:
    explicit ListingHandler(const std::string& nameKey) : m_nameKey(nameKey) {}

    // A null leaves the item's defaults, even for a wanted key.
    bool null() { return value(); }
    bool boolean(bool flag)
    {
        if (m_field == Field::IsDir)
            m_item.isDirectory = flag;
        return value();
    }
    bool number_integer(json::number_integer_t number) { return size(number); }
    bool number_unsigned(json::number_unsigned_t number)
    {
        // Sizes above the int64 range are clamped: 18446744073709551615 becomes
        // 9223372036854775807.
        return size(number > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())
                        ? std::numeric_limits<std::int64_t>::max()
                        : static_cast<std::int64_t>(number));
    }
    bool number_float(json::number_float_t number, const json::string_t&)
    {
        // Clamped before the conversion, which is undefined beyond the range.
        if (!(number >= 0))
            return size(0);
        // 9.2e18 is below 2^63 (about 9.223e18), so every value passing here converts within
        // range. NaN fails the test above and reads as 0; 1.5 reads as 1.
        if (number >= 9.2e18)
            return size(std::numeric_limits<std::int64_t>::max());
        return size(static_cast<std::int64_t>(number));
    }
    bool string(json::string_t& text)
    {
        if (m_field == Field::Name) {
            m_item.name = std::move(text);
        } else if (m_field == Field::ModTime) {
            // An unreadable ModTime costs only that field, not the whole answer.
            try {
                m_item.modifiedSeconds = rcloneTimeSeconds(text);
            } catch (const std::invalid_argument&) {
                m_item.modifiedSeconds = 0;
            }
        }
        return value();
    }
    bool binary(json::binary_t&) { return value(); }

    bool start_object(std::size_t)
    {
        ++m_depth;
        // The item object is the third level, inside the list. The size is kept apart in m_size
        // until the item ends, so the directory rule can apply whether Size comes before or after
        // IsDir.
        if (m_depth == ItemDepth && m_inList) {
            m_item = ListingEntry();
            m_size = 0;
        }
        m_field = Field::None;
        return true;
    }
    bool end_object()
    {
        // An item without a name, or whose name was no string, gives no entry.
        if (m_depth == ItemDepth && m_inList && !m_item.name.empty()) {
            if (m_item.isDirectory || m_size < 0)
                m_size = 0;
            m_item.size = static_cast<std::uint64_t>(m_size);
            m_entries.push_back(std::move(m_item));
        }
        return leave();
    }
    bool start_array(std::size_t)
    {
        ++m_depth;
        // m_field is List only right after the "list" key at depth 1, so an array anywhere else
        // never starts the list.
        if (m_depth == ListDepth && m_field == Field::List) {
            // A key given twice counts once, its last value, as a parse into a tree would take it.
            m_entries.clear();
            m_inList = true;
        }
        m_field = Field::None;
        return true;
    }
    bool end_array()
    {
        if (m_depth == ListDepth)
            m_inList = false;
        return leave();
    }
    bool key(json::string_t& name)
    {
        m_field = Field::None;
        // m_field is cleared first, so any unwanted key, or a key at another depth, sends its
        // value nowhere.
        if (m_depth == AnswerDepth && name == "list")
            m_field = Field::List;
        else if (m_depth == ItemDepth && m_inList)
            m_field = name == m_nameKey   ? Field::Name
                      : name == "IsDir"   ? Field::IsDir
                      : name == "Size"    ? Field::Size
                      : name == "ModTime" ? Field::ModTime
                                          : Field::None;
        return true;
    }
    // Returning false stops sax_parse, which then returns false. The message is kept for the
    // exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        m_error = error.what();
        return false;
    }

    std::vector<ListingEntry>& entries() { return m_entries; }
    const std::string& error() const { return m_error; }

  private:
    enum class Field { None, List, Name, IsDir, Size, ModTime };
    static constexpr int AnswerDepth = 1;
    static constexpr int ListDepth = 2;
    static constexpr int ItemDepth = 3;

    // Each finished value clears the field, so no later value is taken for the same key.
    bool value()
    {
        m_field = Field::None;
        return true;
    }
    bool size(std::int64_t number)
    {
        if (m_field == Field::Size)
            m_size = number;
        return value();
    }
    bool leave()
    {
        --m_depth;
        m_field = Field::None;
        return true;
    }

    // A reference: the caller's string must outlive the handler, as it does in readListingAnswer.
    const std::string& m_nameKey;
    std::vector<ListingEntry> m_entries;
    ListingEntry m_item;
    // Signed, so a negative Size can be recognised and zeroed when the item ends.
    std::int64_t m_size = 0;
    int m_depth = 0;
    bool m_inList = false;
    Field m_field = Field::None;
    std::string m_error;
};

} // namespace

std::vector<ListingEntry> readListingAnswer(std::istream& text, const std::string& nameKey)
{
    ListingHandler handler(nameKey);
    if (!json::sax_parse(text, &handler))
        throw ListingAnswerUnreadable(handler.error());
    // The handler dies here, so its entries are moved out rather than copied.
    return std::move(handler.entries());
}

} // namespace engine
