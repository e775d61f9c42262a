#include "window/remote_pane_port.h"

#include <QCoreApplication>

#include "window/controls.h"
#include "window/dialogs.h"
#include "window/list_controls.h"
#include "window/main_window.h"
#include "window/program_log.h"

namespace window {

RemotePanePort::RemotePanePort(Controls& controls, WindowState& state, ProgramLog& log, Dialogs& dialogs)
    : m_controls(controls), m_state(state), m_log(log), m_dialogs(dialogs)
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

void RemotePanePort::appendRemoteFile(const std::string& name)
{
    m_controls.RFileList->addEntry(name);
}

void RemotePanePort::appendRemoteDirectory(const std::string& name)
{
    m_controls.RDirList->addEntry(name);
}

int RemotePanePort::showMessage(const std::string& text, std::int32_t style, const std::string& title)
{
    return m_dialogs.show(text, style, title);
}

void RemotePanePort::log(const std::string& line)
{
    m_log.write(line);
}

void RemotePanePort::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace window
