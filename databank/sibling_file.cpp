/*
 * Creates a hidden file beside a databank, fills it from the databank's old lines plus new ones,
 * and then moves it over the databank or into its empty place. The constructor seeds the name's
 * number from the monotonic clock and tries the next number while an exclusive create reports the
 * name taken. writeLines buffers output in chunks and can copy every old line to a second file.
 * replaceDatabank or createDatabank syncs and closes the file before moving it, and the destructor
 * deletes it unless one of them placed it.
 */
#include "databank/sibling_file.h"

#include <cstddef>
#include <cstdint>

#include "basics/windows_path.h"
#include "platform/failure.h"

namespace databank {

namespace {

constexpr const char* LineEnd = "\r\n";
// Lines are gathered into writes of about this size.
constexpr std::size_t ChunkBytes = 64 * 1024;

} // namespace

SiblingFile::SiblingFile(platform::FileSystem& files, const platform::Clock& clock,
                         const std::string& databankPath, platform::OpenMode creation)
    : m_files(files), m_databankPath(databankPath)
{
    const basics::WindowsPath databank(databankPath);
    // A dot-file, so that no listing of ordinary files (databanks, request files, nodes) sees it.
    // The exclusive create makes it this writer's own; the start only spares collisions.
    auto serial = static_cast<std::uint64_t>(clock.monotonicSeconds() * 1e9);
    for (;;) {
        m_path =
            (databank.parent() / ("." + databank.fileName() + "." + std::to_string(serial) + ".new")).text();
        try {
            m_file = m_files.open(m_path, creation);
            return;
        } catch (const platform::Failure& failure) {
            // Only a taken name is retried; any other failure leaves the constructor.
            if (failure.kind() != platform::FailureKind::AlreadyExists)
                throw;
        }
        ++serial;
    }
}

SiblingFile::~SiblingFile()
{
    if (m_placed)
        return;
    // The handle is closed before the file is removed, and a failed removal is swallowed so the
    // destructor never throws.
    m_file.reset();
    try {
        m_files.remove(m_path);
    } catch (const platform::Failure&) {
    }
}

void SiblingFile::writeLines(platform::File& previous,
                             const std::function<bool(std::size_t, std::string&)>& edit,
                             const LineSource& tail, platform::File* original)
{
    std::string line;
    std::string toOriginal;
    std::string toFresh;
    std::size_t chunkRead = 0;
    for (std::size_t index = 0; previous.readLine(line); ++index) {
        // The CR LF is counted too, so the chunk size follows the bytes of the unedited lines, not
        // of what this file receives.
        chunkRead += line.size() + 2;
        if (original)
            (toOriginal += line) += LineEnd;
        if (edit(index, line))
            (toFresh += line) += LineEnd;
        if (chunkRead >= ChunkBytes) {
            // The original's buffer is written before this file's, keeping the order the header
            // states.
            if (original)
                original->write(toOriginal);
            write(toFresh);
            toOriginal.clear();
            toFresh.clear();
            chunkRead = 0;
        }
    }
    if (original)
        original->write(toOriginal);
    // After the old lines original gets no more writes, so flushing now depends only on this
    // file's own buffer.
    tail([&](std::string_view newLine) {
        (toFresh += newLine) += LineEnd;
        if (toFresh.size() >= ChunkBytes) {
            write(toFresh);
            toFresh.clear();
        }
    });
    // Flushes whatever remains, which may be nothing.
    write(toFresh);
}

void SiblingFile::finish()
{
    m_file->sync();
    m_file.reset();
}

void SiblingFile::replaceDatabank()
{
    finish();
    // Runs only after finish, so the content is on disk and the handle closed before it takes the
    // databank's place.
    m_files.replace(m_path, m_databankPath);
    m_placed = true;
}

bool SiblingFile::createDatabank()
{
    finish();
    try {
        m_files.rename(m_path, m_databankPath);
    } catch (const platform::Failure& failure) {
        // Another writer made the databank first, so this file stays unplaced and the destructor
        // deletes it.
        if (failure.kind() == platform::FailureKind::AlreadyExists)
            return false;
        throw;
    }
    m_placed = true;
    return true;
}

} // namespace databank
