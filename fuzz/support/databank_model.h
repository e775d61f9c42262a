#pragma once

#include <optional>
#include <string>

namespace fuzzsupport {

// One databank as the format's rules change it, kept as the file's bytes (nothing when there is no
// file). Query and Set here are what the library's must amount to.
class DatabankModel
{
  public:
    explicit DatabankModel(std::optional<std::string> bytes) : m_bytes(std::move(bytes)) {}

    const std::optional<std::string>& bytes() const { return m_bytes; }
    // Another program writes the file.
    void replace(std::optional<std::string> bytes) { m_bytes = std::move(bytes); }

    // The value of key; an entry found with an empty value is removed, whatever its key holds.
    std::string query(const std::string& key);
    // Writes, replaces or removes key. False, changing nothing, when the library must refuse the
    // arguments: a key holding "=" or a line end, or a value holding a line end.
    bool set(const std::string& key, const std::string& value);

  private:
    // Set of arguments past the refusal.
    void write(const std::string& key, const std::string& value);
    // Rewrites the file without key's entries (and blank lines and lines beginning or ending with
    // "="), then appends lastLine unless it is empty.
    void rewrite(const std::string& key, const std::string& lastLine);

    std::optional<std::string> m_bytes;
};

} // namespace fuzzsupport
