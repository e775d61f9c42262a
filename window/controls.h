#pragma once

#include <string>
#include <utility>

#include <QLineEdit>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace window {

class DirListBox;
class DriveListBox;
class DropDownList;
class FileListBox;
class FileTable;
class ListBox;

// A one-line text box with a tag: a hidden text attached to it that the user cannot see or edit.
// The box also remembers the bytes it was last given to show, since a name that is not valid text
// in the code page is shown with a replacement character, and one holding characters that change
// how text renders shows them written visibly (shownText): its text no longer names the file.
class TextBox : public QLineEdit
{
    Q_OBJECT

  public:
    using QLineEdit::QLineEdit;

    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }

    // Shows bytes (in the system's code page) and remembers them.
    void setBytes(std::string bytes);
    // The bytes last given to setBytes while the box still shows them; once its text is changed,
    // by the user or by setText, that text in the system's code page.
    std::string bytes() const;

  private:
    std::string m_tag;
    std::string m_bytes;
    QString m_shownForBytes;
};

// The Local pane's controls, by the name each carries (also its object name). The window owns them.
struct LocalControls
{
    QGroupBox* LFrame = nullptr;
    QLabel* Label2 = nullptr;
    FileListBox* LFileList = nullptr;
    QLabel* Label1 = nullptr;
    DirListBox* LDirList = nullptr;
    QLabel* Label7 = nullptr;
    TextBox* LFilename = nullptr;
    QLabel* Label3 = nullptr;
    DriveListBox* Drive = nullptr;
    QGroupBox* Frame3 = nullptr;
    QPushButton* LProperties = nullptr;
    QPushButton* LCopy = nullptr;
    QPushButton* LDelete = nullptr;
    QPushButton* LRename = nullptr;
    QPushButton* Compare = nullptr;
    QPushButton* Upload = nullptr;
};

// The Remote pane's controls, by the name each carries (also its object name). The window owns them.
struct RemoteControls
{
    QGroupBox* Frame2 = nullptr;
    QLabel* Label4 = nullptr;
    FileTable* RFileList = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* Lower = nullptr;
    ListBox* RDirList = nullptr;
    QLabel* Label8 = nullptr;
    TextBox* RFilename = nullptr;
    QLabel* Label5 = nullptr;
    QToolButton* Machines = nullptr; // its menu adds, edits and removes the machines of the cluster
    DropDownList* TargetComp = nullptr;
    QGroupBox* Frame4 = nullptr;
    QPushButton* RProperties = nullptr;
    QPushButton* RCopy = nullptr;
    QPushButton* RDelete = nullptr;
    QPushButton* RRename = nullptr;
    QPushButton* ForceRefresh = nullptr;
    QPushButton* Download = nullptr;
    QTimer* RRefresh = nullptr;
};

} // namespace window
