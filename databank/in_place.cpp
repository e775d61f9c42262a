#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "databank/data.h"
#include "databank/sibling_file.h"
#include "databank/swap_file.h"
#include "databank/text.h"
#include "platform/failure.h"

// In-place writes hold the databank's swap file while they scan and write, so that no append or
// inscription is lost to a concurrent rewrite. An inscription writes the span from the first to the
// last byte that differs in one write call: within one page of the file that reaches the file whole
// or not at all, so a writer stopped half way leaves the old value or the new one, never a mix. A
// span across a page boundary is written by putting a whole new file in place instead.

namespace databank {

namespace {

constexpr const char* LineEnd = "\r\n";
constexpr std::uint64_t PageBytes = 4096;

// The first line of the key, as the scan found it.
struct KeyLine
{
    std::size_t index = 0; // among the lines read, from 0
    std::uint64_t start =
        0; // S - 1: offset of its first byte, valid when every line before it ends with CR LF
    std::size_t length = 0;   // L: characters, without the line end
    std::size_t equalsAt = 0; // E: position of the first "=" in the line, from 1
    std::size_t room() const { return length - equalsAt; }
};

struct Scan
{
    bool alreadyRecorded = false;
    std::optional<KeyLine> keyLine;
    // Bytes the lines read would take with CR LF after each: the file's length exactly when every
    // line read ends with CR LF.
    std::uint64_t lengthWithCrLf = 0;
    // Every line read so far ended with CR LF and held no lone LF, so that the positions counted
    // are where the lines stand in the file.
    bool positionsHold = true;
};

// Reads the file up to the key's first line. A new value that fits that line is written at the
// positions counted when they hold through it, whatever follows; otherwise, and when the key is
// absent, the scan goes on to the end, since how the file's lines end decides the write.
Scan scanFor(platform::File& file, const std::string& key, const std::string& value)
{
    const std::string_view wanted = blanksTrimmed(key);
    Scan scan;
    std::string line;
    for (std::size_t index = 0; file.readLine(line); ++index) {
        const std::uint64_t start = scan.lengthWithCrLf;
        scan.lengthWithCrLf += line.size() + 2;
        scan.positionsHold = scan.positionsHold && file.lineBytesRead() == scan.lengthWithCrLf &&
                             line.find('\n') == std::string::npos;
        const auto equals = line.find('=');
        if (scan.keyLine || equals == std::string::npos ||
            !sameKey(std::string_view(line).substr(0, equals), wanted))
            continue;
        if (equalsIgnoringCase(Data::ValueOfLine(line), trimBlanks(value))) {
            scan.alreadyRecorded = true;
            return scan;
        }
        scan.keyLine = KeyLine{index, start, line.size(), equals + 1};
        if (value.size() > scan.keyLine->room() || scan.positionsHold)
            return scan;
    }
    return scan;
}

// Appends bytes to a file of length bytes. A write that fails half way (a full disk) is taken back,
// so that no cut line is left to read as an entry with a cut value.
void appendWhole(platform::File& file, std::uint64_t length, const std::string& bytes)
{
    try {
        file.write(bytes);
    } catch (const platform::Failure&) {
        try {
            file.truncate(length);
        } catch (const platform::Failure&) {
        }
        throw;
    }
}

// True when the file's last line has its line end (a lone CR or CR LF), or the file is empty.
bool endsWithLineEnd(platform::File& file, std::uint64_t length)
{
    if (length == 0)
        return true;
    const int last = file.readByte(length);
    return last == '\r' || (last == '\n' && length > 1 && file.readByte(length - 1) == '\r');
}

// The key line's bytes from its "=" through its CR LF as the file holds them now. The swap file keeps
// our writers out, but a writer that ignores it may have moved the line since the scan.
std::string equalsThroughLineEnd(platform::File& file, const KeyLine& keyLine, const std::string& path)
{
    const std::uint64_t equalsPosition = keyLine.start + keyLine.equalsAt;
    std::string bytes;
    for (std::uint64_t k = 0; k < keyLine.room() + 3; ++k) {
        const int byte = file.readByte(equalsPosition + k);
        if (byte < 0)
            break;
        bytes += static_cast<char>(byte);
    }
    if (bytes.size() != keyLine.room() + 3 || bytes.front() != '=' || !bytes.ends_with(LineEnd))
        throw platform::Failure(platform::FailureKind::Busy,
                                "databank busy: " + path + " changed while it was being written");
    return bytes;
}

// Writes the whole databank anew with the key line's room holding padded, and puts it in place.
void replaceWithInscribed(platform::FileSystem& files, const platform::Clock& clock, const std::string& path,
                          const KeyLine& keyLine, const std::string& padded)
{
    SiblingFile fresh(files, clock, path);
    {
        auto file = files.open(path, platform::OpenMode::Read);
        fresh.writeLines(
            *file,
            [&keyLine, &padded](std::size_t index, std::string& line) {
                if (index == keyLine.index)
                    line.replace(keyLine.equalsAt, keyLine.room(), padded);
                return true;
            },
            [](const LineSink&) {}, nullptr);
    }
    fresh.replaceDatabank();
}

// Overwrites the key line's room with padded and gives the number of bytes that differed.
int inscribe(platform::FileSystem& files, const platform::Clock& clock, const std::string& path,
             const KeyLine& keyLine, const std::string& padded)
{
    auto file = files.open(path, platform::OpenMode::ReadWrite);
    const std::string old = equalsThroughLineEnd(*file, keyLine, path).substr(1, keyLine.room());
    std::size_t first = padded.size();
    std::size_t last = 0;
    int changed = 0;
    for (std::size_t k = 0; k < padded.size(); ++k) {
        if (old[k] == padded[k])
            continue;
        first = std::min(first, k);
        last = k;
        ++changed;
    }
    if (changed == 0)
        return 0;
    const std::uint64_t offset = keyLine.start + keyLine.equalsAt + first;
    const std::uint64_t end = keyLine.start + keyLine.equalsAt + last;
    if (offset / PageBytes != end / PageBytes) {
        file.reset();
        replaceWithInscribed(files, clock, path, keyLine, padded);
        return changed;
    }
    const std::size_t span = last - first + 1;
    try {
        file->writeAt(offset + 1, std::string_view(padded).substr(first, span));
    } catch (const platform::Failure&) {
        // A write that failed half way is undone, so that the old value stands whole.
        try {
            file->writeAt(offset + 1, std::string_view(old).substr(first, span));
        } catch (const platform::Failure&) {
        }
        throw;
    }
    return changed;
}

} // namespace

bool Data::WriteInPlace(const std::string& path, const std::string& key, const std::string& value,
                        SetProgress& progress)
{
    auto& files = m_services.files;
    const std::string entry = key + "=" + value + LineEnd;
    const std::string methodsBefore = progress.methods;
    for (;;) {
        progress.methods = methodsBefore;
        SwapHold swap = takeSwap(path, SwapWait::Quiet);

        if (!files.exists(path)) {
            // A new databank appears whole, holding its entry, or not at all.
            progress.methods += "Appending. ";
            SiblingFile fresh(files, m_services.clock, path);
            fresh.write(entry);
            if (fresh.createDatabank())
                return true;
            // Something stands at the path: another writer's new databank, to write into, or a
            // directory or hidden file, which can never hold the entry.
            if (!files.exists(path))
                throw platform::Failure(platform::FailureKind::AlreadyExists,
                                        "Cannot create databank " + path + ": something else stands there");
            continue;
        }

        const std::uint64_t length = files.stat(path).length;
        Scan scan;
        bool lastLineUnended = false;
        {
            auto file = files.open(path, platform::OpenMode::Read);
            scan = scanFor(*file, key, value);
            lastLineUnended = !scan.keyLine && !scan.alreadyRecorded && scan.lengthWithCrLf != length &&
                              !endsWithLineEnd(*file, length);
        }
        if (scan.alreadyRecorded) {
            progress.methods = " Value already recorded. Aborting write.";
            return true;
        }

        if (!scan.keyLine) {
            progress.methods += "Appending. ";
            // The new entry must stand on a line of its own.
            appendWhole(*files.open(path, platform::OpenMode::Append), length,
                        lastLineUnended ? LineEnd + entry : entry);
            return true;
        }

        progress.methods += "Overwriting existant. ";
        const KeyLine keyLine = *scan.keyLine;
        const std::size_t room = keyLine.room();
        // A file whose lines up to the key's do not all end with CR LF is rewritten by the
        // standard method.
        if (value.size() > room || !scan.positionsHold)
            return false;

        progress.methods += "Inscribing. ";
        std::string padded = value;
        if (value.size() < room) {
            padded.append(room - value.size(), ' ');
            progress.methods += "String enlarged (to " + std::to_string(room) + " bytes). ";
        }
        progress.valueWritten = padded;

        progress.inscribed = inscribe(files, m_services.clock, path, keyLine, padded);
        return true;
    }
}

} // namespace databank
