#include <cstddef>
#include <memory>

#include "databank/data.h"
#include "databank/sibling_file.h"
#include "databank/swap_hold.h"

namespace databank {

namespace {

constexpr const char* LineEnd = "\r\n";
// Lines are gathered into writes of about this size.
constexpr std::size_t ChunkBytes = 64 * 1024;

} // namespace

std::optional<Data::RewriteNumbers>
Data::rewriteUnderSwap(const std::string& path, const std::function<bool(const std::string&)>& keepLine,
                       const std::string& lastLine)
{
    auto& files = m_services.files;
    // The new file is made before the swap file is taken, so that it holds the lower file number.
    std::unique_ptr<SiblingFile> fresh;
    if (files.exists(path))
        fresh = std::make_unique<SiblingFile>(files, m_services.clock, path);
    SwapHold swap = takeSwap(path, SwapWait::Traced);

    if (!files.exists(path)) {
        if (!lastLine.empty())
            files.open(path, platform::OpenMode::Append)->write(lastLine + LineEnd);
        return std::nullopt;
    }
    if (!fresh)
        fresh = std::make_unique<SiblingFile>(files, m_services.clock, path);
    const RewriteNumbers numbers{fresh->number(), swap.held() ? swap.file().number() : 0};
    {
        // The swap file keeps the previous content while the write runs, as other writers expect;
        // the databank itself stays whole until the new content takes its place.
        const auto saveToSwap = [&swap](const std::string& bytes) {
            if (swap.held())
                swap.file().write(bytes);
        };
        auto previous = files.open(path, platform::OpenMode::Read);
        std::string line;
        std::string toSwap;
        std::string toFresh;
        while (previous->readLine(line)) {
            (toSwap += line) += LineEnd;
            if (keepLine(line))
                (toFresh += line) += LineEnd;
            if (toSwap.size() >= ChunkBytes) {
                saveToSwap(toSwap);
                fresh->write(toFresh);
                toSwap.clear();
                toFresh.clear();
            }
        }
        if (!lastLine.empty())
            (toFresh += lastLine) += LineEnd;
        saveToSwap(toSwap);
        fresh->write(toFresh);
    }
    fresh->replaceDatabank();
    swap.release();
    return numbers;
}

} // namespace databank
