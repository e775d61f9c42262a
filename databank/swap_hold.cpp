/*
 * Owns a swap file's handle and deletes the file on release or destruction, removing it before the
 * handle closes.
 */
#include "databank/swap_hold.h"

#include <utility>

#include "platform/failure.h"

namespace databank {

SwapHold::SwapHold(platform::FileSystem& files, std::string path, std::unique_ptr<platform::File> file)
    : m_files(&files), m_path(std::move(path)), m_file(std::move(file))
{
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
    // A second release does nothing.
    if (!m_file)
        return;
    auto file = std::move(m_file);
    m_files->remove(m_path);
}

} // namespace databank
