#pragma once

#include <QObject>

#include "platform/services.h"
#include "window/dragged_entries.h"

namespace window {

class Dialogs;
class LocalPane;
class RemotePane;

// Drag and drop on the panes' lists: a drag from a list carries its pane's selection as full paths,
// and what is dropped on a list is done as dropRequestFor() reads it. Watches the lists' viewports,
// so that the lists keep their own mouse handling.
class PaneDrops : public QObject
{
  public:
    PaneDrops(LocalPane& local, RemotePane& remote, Dialogs& dialogs, platform::Services services,
              QObject* parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Carries out a drop.
    void act(const DropRequest& request);

    LocalPane& m_local;
    RemotePane& m_remote;
    Dialogs& m_dialogs;
    platform::Services m_services;
};

} // namespace window
