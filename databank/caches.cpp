#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "databank/data.h"
#include "databank/text.h"

namespace databank {

TakenStamp Data::stampOf(const std::string& path)
{
    return takeStamp(m_services.files, m_services.files.stat(path));
}

std::optional<std::string> Data::cachedQuery(const std::string& path, const FileStamp& stamp,
                                             const std::string& key, bool& fromWriteCache)
{
    const std::string_view wantedPath = blanksTrimmed(path);
    const std::string_view wantedKey = blanksTrimmed(key);
    const auto matches = [&](const EntryColumns& slot) {
        const std::string_view slotPath = blanksTrimmed(slot.path);
        return !slotPath.empty() && slotPath.back() != '\\' && slotPath == wantedPath &&
               blanksTrimmed(slot.key) == wantedKey;
    };
    if (!m_writeCachingOff) {
        if (const EntryColumns* hit = m_rings.write.find(stamp, matches)) {
            fromWriteCache = true;
            return std::string(blanksTrimmed(hit->value));
        }
    }
    fromWriteCache = false;
    if (const EntryColumns* hit = m_rings.read.find(stamp, matches))
        return std::string(blanksTrimmed(hit->value));
    return std::nullopt;
}

void Data::recordQuery(const std::string& name, const std::string& key, const std::string& value,
                       const std::optional<TakenStamp>& unchangedStamp)
{
    const std::string path = ResolvePath(name);
    const TakenStamp stamp = unchangedStamp ? *unchangedStamp : stampOf(path);
    m_rings.read.record(stamp, {trimBlanks(path), trimBlanks(key), trimBlanks(value)});
}

bool Data::writeAlreadyCached(const std::string& path, const std::string& key, const std::string& value)
{
    const std::string_view wantedPath = blanksTrimmed(path);
    const std::string_view wantedKey = blanksTrimmed(key);
    const std::string_view wantedValue = blanksTrimmed(value);
    return m_rings.write.find(stampOf(path).stamp, [&](const EntryColumns& slot) {
        return blanksTrimmed(slot.path) == wantedPath && blanksTrimmed(slot.key) == wantedKey &&
               blanksTrimmed(slot.value) == wantedValue;
    }) != nullptr;
}

void Data::recordWrite(const std::string& path, const std::string& key, const std::string& value)
{
    m_rings.write.record(stampOf(path), {trimBlanks(path), key, value});
}

std::optional<std::int32_t> Data::cachedNextFreeSerial(const std::string& name, const std::string& path,
                                                       const std::string& prefix)
{
    const SerialColumns* hit = m_rings.serial.find(stampOf(path).stamp, [&](const SerialColumns& slot) {
        return slot.name == name && slot.prefix == prefix;
    });
    return hit ? std::optional(hit->number) : std::nullopt;
}

void Data::recordNextFreeSerial(const std::string& name, const std::string& path, const std::string& prefix,
                                std::int32_t next)
{
    m_rings.serial.record(stampOf(path), {name, prefix, next});
}

std::optional<LineEntry> Data::cachedLine(const std::string& name, const std::string& path,
                                          std::int32_t number)
{
    const LineColumns* hit = m_rings.line.find(stampOf(path).stamp, [&](const LineColumns& slot) {
        return slot.name == name && slot.number == number;
    });
    return hit ? std::optional(hit->entry) : std::nullopt;
}

void Data::recordLine(const std::string& name, const std::string& path, std::int32_t number,
                      const LineEntry& entry)
{
    m_rings.line.record(stampOf(path), {name, number, entry});
}

std::optional<std::int32_t> Data::cachedLineCount(const std::string& name, const std::string& path)
{
    const LineCountColumns* hit = m_rings.lineCount.find(
        stampOf(path).stamp, [&](const LineCountColumns& slot) { return slot.name == name; });
    return hit ? std::optional(hit->count) : std::nullopt;
}

void Data::recordLineCount(const std::string& name, const std::string& path, std::int32_t count)
{
    m_rings.lineCount.record(stampOf(path), {name, count});
}

void Data::ClearCaches()
{
    m_rings.clear();
    m_parsedFiles.clear();
}

void Data::ForgetCached(std::string& text)
{
    text = upperCase(trimBlanks(text));
    m_rings.forget(text);
    m_parsedFiles.forget(text);
}

} // namespace databank
