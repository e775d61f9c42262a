/*
 * Keeps the bytes a databank file must hold after each Query and Set, rebuilding them with the
 * line helpers from reference_lines. set refuses bad arguments, then write chooses between
 * appending a new entry, overwriting a value in place padded with spaces, and rewriting the whole
 * file; rewrite drops the key's entries and stray lines before appending one last line. query can
 * change the bytes too, since an empty value it finds is removed.
 */
#include "fuzz/support/databank_model.h"

#include <algorithm>

#include "fuzz/support/reference_lines.h"

namespace fuzzsupport {

namespace {

constexpr const char* CrLf = "\r\n";

bool holdsLineEnd(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// The last line of the file is ended (by CR LF or a lone CR), or there is none.
bool lastLineEnded(const std::string& bytes)
{
    return bytes.empty() || bytes.back() == '\r' || bytes.ends_with(CrLf);
}

} // namespace

std::string DatabankModel::query(const std::string& key)
{
    // No key, no file or an empty file gives the empty value and changes nothing.
    if (key.empty() || !m_bytes || m_bytes->empty())
        return {};
    const std::optional<std::string> value = firstValue(referenceLines(*m_bytes), key);
    // write with an empty value takes rewrite's path, dropping every entry of the key.
    if (value && value->empty())
        write(key, "");
    return value.value_or("");
}

bool DatabankModel::set(const std::string& key, const std::string& value)
{
    // Arguments are refused only when the key has text; a blank key passes and write then ignores
    // it.
    if (!trimmed(key).empty() &&
        (holdsLineEnd(value) || holdsLineEnd(key) || key.find('=') != std::string::npos))
        return false;
    write(key, value);
    return true;
}

void DatabankModel::write(const std::string& key, const std::string& value)
{
    const std::string trimmedKey = trimmed(key);
    if (trimmedKey.empty())
        return;
    if (trimmed(value).empty()) {
        // An empty value removes the key's entries; a value of only spaces also leaves a "key="
        // line at the end.
        rewrite(trimmedKey, value.empty() ? "" : trimmedKey + "=");
        return;
    }
    if (!m_bytes) {
        m_bytes = key + "=" + value + CrLf;
        return;
    }
    std::vector<std::string> lines = referenceLines(*m_bytes);
    const auto keyLine = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find('=') != std::string::npos && keysMatch(keyOf(line), key);
    });
    if (keyLine == lines.end()) {
        *m_bytes += (lastLineEnded(*m_bytes) ? "" : CrLf) + key + "=" + value + CrLf;
        return;
    }
    // The same value in another letter case, once trimmed, leaves the file untouched.
    if (upper(valueOf(*keyLine)) == upper(trimmed(value)))
        return;
    const std::size_t valueStart = keyLine->find('=') + 1;
    const std::size_t room = keyLine->size() - valueStart;
    const bool everyLineEndsWithCrLf =
        withCrLf(lines) == *m_bytes &&
        std::none_of(lines.begin(), lines.end(), [](const std::string& line) { return holdsLineEnd(line); });
    // In-place writing needs the value to fit the old value's room and every line to end in CR LF
    // with no stray CR or LF inside; "k=abc" set to "x" becomes "k=x" followed by two spaces.
    if (value.size() <= room && everyLineEndsWithCrLf) {
        *keyLine = keyLine->substr(0, valueStart) + value + std::string(room - value.size(), ' ');
        m_bytes = withCrLf(lines);
        return;
    }
    // Otherwise the key's entries are dropped and its trimmed entry goes last.
    rewrite(trimmedKey, trimmedKey + "=" + trimmed(value));
}

void DatabankModel::rewrite(const std::string& key, const std::string& lastLine)
{
    // An empty lastLine appends nothing, so a removal with no file makes none.
    const std::string appended = lastLine.empty() ? "" : lastLine + CrLf;
    if (!m_bytes) {
        if (!appended.empty())
            m_bytes = appended;
        return;
    }
    m_bytes = withCrLf(keptByRewrite(referenceLines(*m_bytes), key)) + appended;
}

} // namespace fuzzsupport
