#pragma once

#include <string>

#include <QObject>

class QLabel;
class QWidget;

namespace window {

class Layout;
class LocalPane;
class RemotePane;
class TextBox;

// The boxes above the panes that say where each stands, and take a place typed into them: the local
// folder on show (LPath), and the node and directory of the remote listing on show (RNode, RPath).
// Enter in a box goes to what it holds; what the panes show next is written back into it.
class PathBoxes : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;

    // Build the boxes in holder, a strip as wide as the panes under it; each pane's boxes are made
    // right before the pane, so that the keyboard walks them in the order they stand.
    void buildLocal(QWidget* holder, const Layout& layout);
    void buildRemote(QWidget* holder, const Layout& layout);
    // Follows the panes, and sends each box's Enter to its pane.
    void follow(LocalPane& local, RemotePane& remote);

    TextBox* localBox() const { return m_localPath; }
    TextBox* remoteBox() const { return m_remotePath; }

  private:
    void showRemote(const std::string& node, const std::string& directory);

    TextBox* m_localPath = nullptr;
    QLabel* m_remoteNode = nullptr;
    TextBox* m_remotePath = nullptr;
};

} // namespace window
