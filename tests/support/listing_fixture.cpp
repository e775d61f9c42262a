/*
 * Drives the remote pane as the engine and the user would. It writes the engine's return file and
 * fires the poll timer by hand so the window reads it, clicks and types in named controls, and
 * reads back and deletes the numbered request files the window drops in MOX/Input. The constructor
 * lays out the cluster and folders before start().
 */
#include "tests/support/listing_fixture.h"

#include <algorithm>
#include <filesystem>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include "window/controls.h"
#include "window/display_text.h"
#include "window/list_controls.h"

namespace windowtest {

std::string requestText(const Entries& entries)
{
    std::string bytes;
    for (const auto& [key, value] : entries)
        bytes += key + "=" + value + "\r\n";
    return bytes;
}

ListingTest::ListingTest()
{
    writeCluster({"node-a"});
    // The .keep files make these folders exist without holding a request; takeRequests() skips the
    // one in MOX/Input.
    write("MOX/Input/.keep", "");
    write("work/.keep", "");
    m_drives.setCurrentDirectory("C:\\work");
}

void ListingTest::start()
{
    startWindow();
    m_window->show();
    // Stopped right after start so that only tick() makes the window poll; the requests start
    // wrote are then dropped.
    control<QTimer>("RRefresh")->stop();
    takeRequests();
}

void ListingTest::showListing(const std::string& directory, const std::vector<RemoteFile>& files,
                              const std::vector<std::string>& folders)
{
    std::string bytes = "CurrentDir=" + directory + "\r\n";
    // Folders are numbered first, from 1, and files continue after them: with two folders and one
    // file, the file's keys end in 3.
    for (std::size_t n = 1; n <= folders.size(); ++n) {
        const std::string number = std::to_string(n);
        bytes += "File" + number + "=" + folders[n - 1] + "\r\nIsADir" + number + "=Yes\r\n";
    }
    for (std::size_t n = 1; n <= files.size(); ++n) {
        const std::string number = std::to_string(folders.size() + n);
        const RemoteFile& file = files[n - 1];
        bytes += "File" + number + "=" + file.name + "\r\nIsADir" + number + "=No\r\n";
        if (!file.size.empty())
            bytes += "ByteSize" + number + "=" + file.size + "\r\n";
        if (!file.stamp.empty())
            bytes += "DateTimeStamp" + number + "=" + file.stamp + "\r\n";
    }
    write("MOX/Return", bytes + "New=Yes\r\n");
    tick();
}

void ListingTest::tick()
{
    auto* timer = control<QTimer>("RRefresh");
    // The timer must be active to have an id the event can carry; a day-long interval keeps it
    // from firing by itself before stop().
    timer->start(24 * 3600 * 1000);
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
    timer->stop();
}

void ListingTest::clickRemoteFile(const std::string& name)
{
    auto* list = control<window::FileTable>("RFileList");
    const std::vector<std::string> entries = window::entriesOf(*list);
    const auto found = std::find(entries.begin(), entries.end(), name);
    ASSERT_NE(found, entries.end()) << name;
    const QModelIndex entry = list->model()->index(static_cast<int>(found - entries.begin()), 0);
    list->scrollTo(entry);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
}

void ListingTest::click(const char* button)
{
    QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
}

void ListingTest::type(const char* box, const std::string& text)
{
    control<window::TextBox>(box)->setText(window::displayText(text));
}

std::vector<std::string> ListingTest::takeRequests()
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(hostC("MOX/Input")))
        if (item.path().filename() != ".keep")
            names.push_back(item.path().filename().string());
    // Request names are compared as numbers, so 10 follows 9 rather than 1; a name std::stoi
    // cannot read makes it throw.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    std::vector<std::string> requests;
    for (const std::string& name : names) {
        requests.push_back(read("MOX/Input/" + name));
        // Each request is removed once read, so the next call returns only newer ones.
        std::filesystem::remove(hostC("MOX/Input/" + name));
    }
    return requests;
}

} // namespace windowtest
