/*
 * Turns what the window last showed (node, remote and local directories, and the two list orders)
 * into databank texts and back. readLastShown reads each key and runs the order texts through
 * orderOfText. keepLastShown writes them back, skipping the parts left empty. orderText writes an
 * order as its column's name followed by " Up" or " Down".
 */
#include "window/last_shown.h"

#include <array>

#include "databank/data.h"

namespace window {

namespace {

// Beside the key "Window" of the window's size and place.
constexpr const char* NodeKey = "Last Node";
constexpr const char* RemoteDirectoryKey = "Last Remote Dir";
constexpr const char* LocalDirectoryKey = "Last Local Dir";
constexpr const char* LocalOrderKey = "Local Order";
constexpr const char* RemoteOrderKey = "Remote Order";

// Indexed by column number; orderText and orderOfText both go through it, so a name changed here
// changes both ways.
constexpr std::array<const char*, FileColumnCount> ColumnNames = {"Name", "Size", "Modified"};

} // namespace

std::string orderText(const FileOrder& order)
{
    // A column with no name here writes the empty text, which orderOfText reads back as the order
    // on arrival.
    if (order.column < 0 || order.column >= FileColumnCount)
        return {};
    // For example, column 1 descending gives "Size Down".
    return std::string(ColumnNames[static_cast<std::size_t>(order.column)]) +
           (order.direction == Qt::DescendingOrder ? " Down" : " Up");
}

FileOrder orderOfText(const std::string& text)
{
    for (int column = 0; column < FileColumnCount; ++column) {
        const std::string name = ColumnNames[static_cast<std::size_t>(column)];
        // Only an exact match counts: "size up" or "Size  Up" names no order.
        if (text == name + " Up")
            return {column, Qt::AscendingOrder};
        if (text == name + " Down")
            return {column, Qt::DescendingOrder};
    }
    return {};
}

LastShown readLastShown(databank::Data& data, const std::string& databank)
{
    return {data.Query(databank, NodeKey), data.Query(databank, RemoteDirectoryKey),
            data.Query(databank, LocalDirectoryKey), orderOfText(data.Query(databank, LocalOrderKey)),
            orderOfText(data.Query(databank, RemoteOrderKey))};
}

void keepLastShown(databank::Data& data, const std::string& databank, const LastShown& shown)
{
    // The node and its directory go together: one without the other would open a directory of
    // another node.
    if (!shown.node.empty() && !shown.remoteDirectory.empty()) {
        data.Set(databank, NodeKey, shown.node);
        data.Set(databank, RemoteDirectoryKey, shown.remoteDirectory);
    }
    if (!shown.localDirectory.empty())
        data.Set(databank, LocalDirectoryKey, shown.localDirectory);
    // The orders are written on every keep, unlike the texts above.
    data.Set(databank, LocalOrderKey, orderText(shown.localOrder));
    data.Set(databank, RemoteOrderKey, orderText(shown.remoteOrder));
}

} // namespace window
