#include <cstdint>
#include <limits>
#include <optional>

#include "engine_link/listed_file.h"
#include "engine_link/request.h"
#include "platform/failure.h"
#include "window/display_text.h"
#include "window/file_checks.h"
#include "window/list_controls.h"
#include "window/main_window.h"

namespace window {

namespace {

// The size line, when both sizes are known (above 0).
std::string sizeVerdict(std::int32_t local, std::int32_t remote)
{
    if (local <= 0 || remote <= 0)
        return "";
    if (local > remote)
        return "Local file is bigger.\r\n";
    return local == remote ? "Local file is just as big.\r\n" : "Local file is smaller.\r\n";
}

// The age line, when both stamps are known, by time to the second and not by their texts.
std::string ageVerdict(const std::optional<basics::DateTime>& local,
                       const std::optional<basics::DateTime>& remote)
{
    if (!local || !remote)
        return "";
    if (earlier(*local, *remote))
        return "Local file is older.\r\n";
    return earlier(*remote, *local) ? "Local file is newer.\r\n" : "Local file is just as old.\r\n";
}

} // namespace

// Compares what is known at once: the local file, and the remote entry clicked last as the listing
// in the return databank describes it, on the node on show. Only on Yes does the engine get a request to
// compare.
void Window::onCompareClick()
{
    const auto node = nodeOnShow();
    if (!node)
        return;
    const std::string localPath = localPathTyped();
    std::optional<basics::DateTime> localStamp;
    std::int32_t localSize = 0;
    guarded([&] {
        const platform::FileStat stat = localFileStat(m_services.files, localPath);
        basics::DateTime modified = platform::localDateTime(stat.modifiedSeconds);
        modified.nanosecond = 0;
        localStamp = modified;
    });
    guarded([&] {
        const platform::FileStat stat = localFileStat(m_services.files, localPath);
        // A size beyond 32 bits is not known, as on the remote side.
        if (stat.length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            throw platform::Failure(platform::FailureKind::InvalidArgument,
                                    "Size beyond 32 bits: " + localPath);
        localSize = static_cast<std::int32_t>(stat.length);
    });
    const std::optional<std::int32_t> serial =
        engine_link::listedFileSerial(m_poller.listingOnShow(), m_controls.RFilename->tag());
    const engine_link::ListedFileDetails remote =
        engine_link::listedFileDetails(m_poller.listingOnShow(), serial);
    // A size beyond 32 bits stays unknown.
    std::int32_t remoteSize = 0;
    guarded([&] { remoteSize = databank::Data::LeadingNumber(remote.byteSize); });
    // A stamp that none of the known forms reads cannot be ordered in time: it gives no age line.
    const std::optional<basics::DateTime> remoteStamp = readDateTime(remote.dateTimeStamp);

    std::string message = sizeVerdict(localSize, remoteSize) + ageVerdict(localStamp, remoteStamp);
    if (message.empty())
        message = "No data to compare!";
    message += "\r\nDetails?";
    if (m_dialogs.show(message, style::YesNo + style::Information, "Compare local and remote file") !=
        button::Yes)
        return;
    sendRequest(protocol::compareRequest(m_state.ReturnFilePath, m_state.LocalDescription, localPathTyped(),
                                         *node, m_state.remotePathTyped(m_controls.RFilename->bytes())),
                engine_link::Guarding::Guarded);
}

} // namespace window
