#include "window/remote_pane_port.h"

#include <QCoreApplication>

#include "platform/clock.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/list_controls.h"
#include "window/main_window.h"
#include "window/program_log.h"
#include "window/status_bar.h"

namespace window {

namespace {

// About one frame of a 60 Hz screen: clicks and the filling lists keep up with the eye.
constexpr double EventInterval = 0.016;
// Asked after every entry of a listing, the clock would cost more than the entry: it is read at
// every so many questions, a few microseconds apart.
constexpr int QuestionsPerClockReading = 32;

} // namespace

RemotePanePort::RemotePanePort(Controls& controls, WindowState& state, ProgramLog& log, Dialogs& dialogs,
                               const platform::Clock& clock)
    : m_controls(controls), m_state(state), m_log(log), m_dialogs(dialogs), m_clock(clock)
{
}

std::string RemotePanePort::returnFilePath() const
{
    return m_state.ReturnFilePath;
}

void RemotePanePort::setCurrentRemoteDir(const std::string& directory)
{
    m_state.CurrentRemoteDir = directory;
}

int RemotePanePort::remoteFileCount() const
{
    return m_controls.RFileList->count();
}

int RemotePanePort::remoteDirectoryCount() const
{
    return m_controls.RDirList->count();
}

// The list boxes raise their click handling only for picks, so emptying and filling them here
// never sends a request.
void RemotePanePort::clearRemoteFiles()
{
    m_controls.RFileList->clear();
}

void RemotePanePort::clearRemoteDirectories()
{
    m_controls.RDirList->clear();
}

void RemotePanePort::appendRemoteFiles(const std::vector<std::string>& names)
{
    m_controls.RFileList->addEntries(names);
}

void RemotePanePort::appendRemoteDirectories(const std::vector<std::string>& names)
{
    m_controls.RDirList->addEntries(names);
}

// A message that comes while a node's listing is awaited is most likely why it does not come: the
// status bar stops promising it.
int RemotePanePort::showMessage(const std::string& text, std::int32_t style, const std::string& title)
{
    if (!m_state.AwaitedNode.empty())
        m_controls.Status->showMissingListing(m_state.AwaitedNode);
    return m_dialogs.show(text, style, title);
}

void RemotePanePort::log(std::string_view line)
{
    m_log.write(line);
}

void RemotePanePort::processEvents()
{
    QCoreApplication::processEvents();
    eventsHandled();
}

void RemotePanePort::eventsHandled()
{
    m_eventsHandledAt = m_clock.monotonicSeconds();
    m_questionsSinceClockReading = 0;
}

bool RemotePanePort::eventsDue()
{
    if (++m_questionsSinceClockReading < QuestionsPerClockReading)
        return false;
    m_questionsSinceClockReading = 0;
    return m_clock.monotonicSeconds() - m_eventsHandledAt >= EventInterval;
}

// The node box follows the listing on show, so that it never names another node than the one the
// commands act on. A listing without "CurrentNode" (an engine that does not write it) is taken for
// the node asked for last.
void RemotePanePort::showListingPlace(const std::string& node, const std::string& directory)
{
    std::string shown = node;
    if (shown.empty())
        shown = !m_state.AwaitedNode.empty()         ? m_state.AwaitedNode
                : !m_state.CurrentRemoteNode.empty() ? m_state.CurrentRemoteNode
                                                     : m_controls.TargetComp->text();
    m_state.CurrentRemoteNode = shown;
    m_state.AwaitedNode.clear();
    m_controls.TargetComp->showNode(shown);
    m_controls.Status->showListingPlace(shown, directory);
}

void RemotePanePort::tellFailure(const std::string& text)
{
    m_controls.Status->showNotice(text);
}

bool RemotePanePort::listingAwaited() const
{
    return !m_state.AwaitedNode.empty();
}

void RemotePanePort::awaitListing(const std::string& node)
{
    m_state.AwaitedNode = node;
    m_state.CurrentRemoteNode.clear();
    m_controls.RFileList->clear();
    m_controls.RDirList->clear();
    m_controls.RFilename->setTag("");
    m_controls.Status->showAwaitedListing(node);
}

void RemotePanePort::showFillProgress(std::int64_t shown, std::int64_t total)
{
    m_controls.Status->showFillProgress(shown, total);
}

} // namespace window
