#include "databank/swap_file.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "basics/date_time_text.h"
#include "basics/windows_path.h"
#include "databank/data.h"
#include "platform/failure.h"

// The swap file guards a databank against other writers. Rules of this library's writers:
// - A swap file is taken by an exclusive create, so two writers never both believe they hold it,
//   and kept locked (flock) until the write is over, so a waiting writer can tell a live holder
//   from a dead one.
// - A writer that finds the swap file taken waits, testing it again after a short pause. After
//   7 seconds on the same file it takes over only from a holder that is gone (no lock on the
//   file, which is also the case for writers that take no lock): the stale file is moved aside,
//   kept with the time in its name, since it may hold the only complete copy of a databank. A
//   live holder is never taken over: the waiting writer fails with Failure(Busy).
// - Waits are measured on the monotonic clock, so midnight and clock changes do not bend them.
// - Where the temporary directory is missing or unusable, no writer can hold a swap file, and
//   writes go ahead without one rather than fail.
// - A write that depends on what it read (a serial append finds the free number first) holds the
//   swap file from before the read until after the write; the writes inside it borrow the swap
//   file instead of waiting for their own writer.

namespace databank {

SwapHold::SwapHold(platform::FileSystem& files, std::string path, std::unique_ptr<platform::File> file)
    : m_files(&files), m_path(std::move(path)), m_owned(std::move(file)), m_file(m_owned.get())
{
}

SwapHold::SwapHold(SwapHold&& other) noexcept
    : m_files(other.m_files), m_path(std::move(other.m_path)), m_owned(std::move(other.m_owned)),
      m_file(std::exchange(other.m_file, nullptr))
{
}

SwapHold SwapHold::borrowed(std::string path, platform::File& file)
{
    SwapHold hold;
    hold.m_path = std::move(path);
    hold.m_file = &file;
    return hold;
}

SwapHold::~SwapHold()
{
    try {
        release();
    } catch (const platform::Failure&) {
    }
}

void SwapHold::release()
{
    m_file = nullptr;
    if (!m_owned)
        return;
    auto file = std::move(m_owned);
    m_files->remove(m_path);
}

namespace {

constexpr double WaitLimitSeconds = 7.0;
// Pauses between tests of a taken swap file: short in the first second, so that a writer that
// holds it only briefly, again and again, still lets a waiting writer in; longer after that.
// Binary fractions, so that a fake clock adds them up without rounding.
constexpr double ShortPauseSeconds = 1.0 / 1024;
constexpr double PauseSeconds = 1.0 / 128;
// How long a writer that created a swap file may find it locked by a tester of another writer.
constexpr double LockGraceSeconds = 1.0;

bool sameFile(const platform::FileStat& a, const platform::FileStat& b)
{
    return a.device == b.device && a.inode == b.inode;
}

bool unusableDirectory(const platform::Failure& failure)
{
    using platform::FailureKind;
    return failure.kind() == FailureKind::NotFound || failure.kind() == FailureKind::NotReady ||
           failure.kind() == FailureKind::InvalidArgument;
}

std::optional<platform::FileStat> statIfPresent(platform::FileSystem& files, const std::string& path)
{
    return platform::absentIfNotFound([&] { return files.stat(path); });
}

} // namespace

std::string Data::swapPathOf(const std::string& path)
{
    std::string directoryPart;
    if (path == LocationDatabank) {
        directoryPart = "Root";
    } else {
        // The text between the last two "\" of the path, taken as it stands.
        std::string_view head(path);
        head.remove_suffix(basics::nameText(path).size());
        if (!head.empty())
            head.remove_suffix(1);
        directoryPart = basics::nameText(head);
        if (directoryPart.empty())
            directoryPart = "Root";
        // A file straight under a drive: its directory part is the drive, whose colon no file name
        // can hold ("D:\ret" gives DSP.D.ret.TMP).
        if (directoryPart.size() == 2 && directoryPart[1] == ':')
            directoryPart.pop_back();
    }
    const auto listed = m_services.files.listFiles(path);
    const std::string fileName = listed.empty() ? std::string() : listed.front();
    return m_tempDir + "\\DSP." + directoryPart + "." + fileName + ".TMP";
}

Data::StaleTest Data::moveAsideIfStale(const std::string& swapPath, const platform::FileStat& seen)
{
    auto& files = m_services.files;
    const auto probe =
        platform::absentIfNotFound([&] { return files.open(swapPath, platform::OpenMode::Read); });
    if (!probe)
        return StaleTest::Changed;
    if (!probe->tryLock())
        return StaleTest::Live;
    // The lock is ours only if the file we opened is still the one under the swap path.
    const auto now = statIfPresent(files, swapPath);
    if (!now || !sameFile(*now, seen))
        return StaleTest::Changed;
    // The moment it was moved aside, as "20041211-222405".
    const std::string aside =
        swapPath + "." + basics::dateTimeText(m_services.clock.now(), "YYYYMMDD-hhmmss");
    for (int attempt = 1;; ++attempt) {
        try {
            files.rename(swapPath, attempt == 1 ? aside : aside + "-" + std::to_string(attempt));
            return StaleTest::MovedAside;
        } catch (const platform::Failure& failure) {
            if (failure.kind() != platform::FailureKind::AlreadyExists)
                throw;
        }
    }
}

SwapHold Data::takeSwap(const std::string& path, SwapWait wait)
{
    auto& files = m_services.files;
    auto& clock = m_services.clock;
    const std::string swap = swapPathOf(path);
    const bool traced = wait == SwapWait::Traced && m_tracingOn;
    const std::string conflict = "!!! Swap conflict [" + swap + "]";
    if (m_heldSwap && m_heldSwap->path == swap) {
        // Emptied, so that it keeps only the content from before this write, as a swap file taken
        // anew would.
        m_heldSwap->file->truncate(0);
        if (traced)
            trace("Database [" + path + "] ==>> allocated swap [" + swap + "]");
        return SwapHold::borrowed(swap, *m_heldSwap->file);
    }

    std::optional<double> waitStart;
    double lastNote = 0;
    std::optional<platform::FileStat> seen;
    for (;;) {
        std::unique_ptr<platform::File> created;
        try {
            created = files.open(swap, platform::OpenMode::CreateExclusive);
        } catch (const platform::Failure& failure) {
            // A temporary directory that is missing or unusable: no other writer can hold a swap
            // file there either, and the write needs none to keep the databank whole.
            if (unusableDirectory(failure))
                return {};
            if (failure.kind() != platform::FailureKind::AlreadyExists)
                throw;
        }
        if (created) {
            const double lockStart = clock.monotonicSeconds();
            while (!created->tryLock()) {
                if (clock.monotonicSeconds() - lockStart > LockGraceSeconds) {
                    created.reset();
                    files.remove(swap);
                    throw platform::Failure(platform::FailureKind::Busy,
                                            "databank busy: cannot lock " + swap);
                }
                clock.pause(PauseSeconds);
            }
            if (traced)
                trace("Database [" + path + "] ==>> allocated swap [" + swap + "]");
            return SwapHold(files, swap, std::move(created));
        }

        const auto found = statIfPresent(files, swap);
        if (!found)
            continue; // released in between: try to take it at once
        const double now = clock.monotonicSeconds();
        if (!waitStart || now - lastNote > 1.0) {
            if (traced)
                trace(conflict + " Waiting...");
            lastNote = std::round(now);
        }
        // A swap file that another writer took anew is waited for afresh.
        if (!waitStart || !sameFile(*seen, *found))
            waitStart = now;
        seen = found;
        if (now - *waitStart > WaitLimitSeconds) {
            switch (moveAsideIfStale(swap, *found)) {
            case StaleTest::MovedAside:
                trace(conflict + " TIMEOUT. File removed.");
                continue;
            case StaleTest::Live:
                throw platform::Failure(platform::FailureKind::Busy,
                                        "databank busy: " + path +
                                            " is being written by another process (swap file " + swap + ")");
            case StaleTest::Changed:
                continue;
            }
        }
        clock.pause(now - *waitStart < 1.0 ? ShortPauseSeconds : PauseSeconds);
    }
}

void Data::holdSwapThroughout(const std::string& path, const std::function<void()>& work)
{
    if (m_heldSwap || namesNoFile(path)) {
        work();
        return;
    }
    for (;;) {
        SwapHold hold = takeSwap(path, SwapWait::Quiet);
        // The swap file's name follows whether the databank exists: one taken while another writer
        // made or deleted the databank is no longer the one its writers take.
        if (hold.held() && hold.path() != swapPathOf(path))
            continue;
        if (hold.held())
            m_heldSwap = HeldSwap{hold.path(), &hold.file()};
        struct Forget
        {
            std::optional<HeldSwap>& held;
            ~Forget() { held.reset(); }
        } forget{m_heldSwap};
        work();
        hold.release();
        return;
    }
}

void Data::holdGuardWhile(const std::string& name, const std::function<void()>& work)
{
    holdSwapThroughout(ResolvePath(name), work);
}

std::string Data::AllocateSwap(const std::string& path)
{
    auto hold = takeSwap(path, SwapWait::Traced);
    std::string swap = hold.path();
    hold.release();
    return swap;
}

} // namespace databank
