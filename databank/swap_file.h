#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace databank {

// A swap file this writer holds: created exclusively and locked, so other writers wait for it and
// can tell it from one whose writer died. An empty hold guards nothing (in-place writes when the
// temporary directory is missing). A borrowed hold stands for a swap file that an enclosing hold of
// the same writer owns: it guards the same write and releases nothing.
class SwapHold
{
  public:
    SwapHold() = default;
    SwapHold(platform::FileSystem& files, std::string path, std::unique_ptr<platform::File> file);
    static SwapHold borrowed(std::string path, platform::File& file);
    SwapHold(SwapHold&& other) noexcept;
    SwapHold& operator=(SwapHold&&) = delete;
    SwapHold(const SwapHold&) = delete;
    SwapHold& operator=(const SwapHold&) = delete;
    // Releases the swap file if it is still held and owned; a failure to delete it is left for the timeout
    // of the next writer.
    ~SwapHold();

    bool held() const { return m_file != nullptr; }
    const std::string& path() const { return m_path; }
    platform::File& file() { return *m_file; }

    // Deletes the swap file, then closes it. The lock goes last, so no waiter ever finds the
    // file unlocked while it still stands under the swap path. A borrowed hold only lets go.
    void release();

  private:
    platform::FileSystem* m_files = nullptr;
    std::string m_path;
    std::unique_ptr<platform::File> m_owned;
    platform::File* m_file = nullptr;
};

} // namespace databank
