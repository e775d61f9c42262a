#include "window/main_window.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "basics/windows_path.h"
#include "engine_link/transfers.h"
#include "window/list_controls.h"
#include "window/status_bar.h"
#include "window/transfers_window.h"

// The pictures live in a static library: its resources are registered by hand, since nothing else
// would pull them into the program.
static void registerPictures()
{
    Q_INIT_RESOURCE(moxdesk);
}

namespace window {

namespace {

constexpr int PollInterval = 1000; // ms

// The window's own pictures: "moxdesk" (the window icon), "delete", "properties", "duplicate" and
// "lower".
QIcon picture(const QString& name)
{
    static const bool registered = (registerPictures(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/pictures/") + name);
}

// The layout is given in twips, 1440 to the inch: 15 twips a pixel at 96 dots per inch, fewer on a
// screen that scales its pixels up.
class Twips
{
  public:
    explicit Twips(double logicalDotsPerInch) : m_pixelsPerTwip(logicalDotsPerInch / 1440.0) {}
    // The converter for the primary screen.
    static Twips ofScreen();

    int pixels(int twips) const;
    QRect rect(int left, int top, int width, int height) const;
    QSize size(int width, int height) const;

  private:
    double m_pixelsPerTwip;
};

Twips Twips::ofScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return Twips(screen != nullptr ? screen->logicalDotsPerInch() : 96.0);
}

int Twips::pixels(int twips) const
{
    return static_cast<int>(std::lround(twips * m_pixelsPerTwip));
}

QRect Twips::rect(int left, int top, int width, int height) const
{
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

QSize Twips::size(int width, int height) const
{
    return QSize(pixels(width), pixels(height));
}

// A place in twips, relative to the frame that holds the control.
struct Place
{
    int left;
    int top;
    int width;
    int height;
};

// How the controls follow the window as it grows: the two panes share the extra width, and in each
// pane the two lists share the pane's; the lists take the extra height, and what stands under them
// moves down, the name boxes, the drop-down lists, the command frames and the status bar taking the
// whole width.
constexpr Anchors LeftHalf{0, 0, 0.5, 1};
constexpr Anchors RightHalf{0.5, 0, 1, 1};
constexpr Anchors OverRightHalf{0.5, 0, 1, 0};
constexpr Anchors TopRightCorner{1, 0, 1, 0};
constexpr Anchors UnderLists{0, 1, 0, 1};
constexpr Anchors UnderListsFullWidth{0, 1, 1, 1};
constexpr Anchors UnderListsAtRight{1, 1, 1, 1};

// Puts controls at their starting places, converting twips to the screen's units, and tells the
// stretch how each follows its holder.
class Layout
{
  public:
    Layout(Twips twips, Stretch& stretch) : m_twips(twips), m_stretch(stretch) {}

    template <typename Control>
    Control* place(Control* control, const std::string& name, Place at, Anchors anchors = {}) const
    {
        control->setObjectName(QString::fromStdString(name));
        control->setGeometry(m_twips.rect(at.left, at.top, at.width, at.height));
        m_stretch.add(control, anchors);
        return control;
    }

    QGroupBox* frame(QWidget* holder, const std::string& name, const char* caption, Place at,
                     Anchors anchors) const
    {
        return place(new QGroupBox(QString::fromLatin1(caption), holder), name, at, anchors);
    }

    QLabel* label(QWidget* holder, const std::string& name, const char* caption, Place at,
                  Anchors anchors = {}) const
    {
        auto* label = place(new QLabel(QString::fromLatin1(caption), holder), name, at, anchors);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }

    QPushButton* button(QWidget* holder, const std::string& name, const char* caption,
                        const std::string& tooltip, Place at, Anchors anchors = {}) const
    {
        auto* button = place(new QPushButton(QString::fromLatin1(caption), holder), name, at, anchors);
        button->setToolTip(QString::fromStdString(tooltip));
        return button;
    }

    QPushButton* pictureButton(QWidget* holder, const std::string& name, const char* picture,
                               const std::string& tooltip, Place at, Anchors anchors = {}) const
    {
        QPushButton* button = this->button(holder, name, "", tooltip, at, anchors);
        button->setIcon(window::picture(QString::fromLatin1(picture)));
        const int side = std::min(16, m_twips.pixels(std::min(at.width, at.height)) - 5);
        button->setIconSize(QSize(side, side));
        return button;
    }

    TextBox* textBox(QWidget* holder, const std::string& name, const char* text, Place at,
                     Anchors anchors) const
    {
        return place(new TextBox(QString::fromLatin1(text), holder), name, at, anchors);
    }

  private:
    Twips m_twips;
    Stretch& m_stretch;
};

using FileButtons = std::tuple<QPushButton*, QPushButton*, QPushButton*, QPushButton*>;

// The buttons both panes' quick commands start with, at the same places: Properties, Copy, Delete
// and Rename, named with the pane's prefix ("L" or "R") and saying in their tool tips whose file
// they act on ("local" or "remote").
FileButtons fileButtons(QWidget* frame, const Layout& layout, const std::string& prefix,
                        const std::string& whose)
{
    return {layout.pictureButton(frame, prefix + "Properties", "properties",
                                 "Get " + whose + " file properties", {120, 240, 375, 375}),
            layout.pictureButton(frame, prefix + "Copy", "duplicate", "Duplicate " + whose + " file",
                                 {600, 240, 375, 375}),
            layout.pictureButton(frame, prefix + "Delete", "delete", "Delete " + whose + " file",
                                 {960, 240, 375, 375}),
            layout.button(frame, prefix + "Rename", "Rename", "Rename " + whose + " file",
                          {1320, 240, 855, 375})};
}

void buildLocalPane(Controls& c, QWidget* window, const Layout& layout, platform::Services& services)
{
    c.LFrame = layout.frame(window, "LFrame", "Local", {0, 0, 5175, 4575}, LeftHalf);
    c.Label2 = layout.label(c.LFrame, "Label2", "Files:", {120, 240, 2295, 255});
    c.LFileList = layout.place(new FileListBox(services.drives, services.files, c.LFrame), "LFileList",
                               {120, 480, 2295, 1845}, LeftHalf);
    c.Label1 = layout.label(c.LFrame, "Label1", "Directory tree:", {2520, 240, 2295, 255}, OverRightHalf);
    c.LDirList = layout.place(new DirListBox(services.drives, services.files, c.LFrame), "LDirList",
                              {2520, 480, 2295, 2115}, RightHalf);
    c.Label7 = layout.label(c.LFrame, "Label7", "(New) Path\\Filename:", {120, 2520, 2295, 255}, UnderLists);
    c.LFilename =
        layout.textBox(c.LFrame, "LFilename", "C:\\Dummy.txt", {120, 2760, 4935, 285}, UnderListsFullWidth);
    c.Label3 = layout.label(c.LFrame, "Label3", "Drive:", {120, 3120, 2295, 255}, UnderLists);
    c.Drive = layout.place(new DriveListBox(services.drives, c.LFrame), "Drive", {120, 3360, 4935, 315},
                           UnderListsFullWidth);
    c.Frame3 =
        layout.frame(c.LFrame, "Frame3", "Quick commands", {120, 3720, 4935, 735}, UnderListsFullWidth);
    std::tie(c.LProperties, c.LCopy, c.LDelete, c.LRename) = fileButtons(c.Frame3, layout, "L", "local");
    c.Compare = layout.button(c.Frame3, "Compare", "Compare", "Compare local and remote file",
                              {2280, 240, 1215, 375});
    c.Upload = layout.button(c.Frame3, "Upload", "Upload", "Upload local file", {3600, 240, 1215, 375});
}

void buildRemotePane(Controls& c, QWidget* window, const Layout& layout)
{
    c.Frame2 = layout.frame(window, "Frame2", "Remote", {5280, 0, 5175, 4575}, RightHalf);
    c.Label4 = layout.label(c.Frame2, "Label4", "Files:", {120, 240, 2295, 255});
    c.RFileList = layout.place(new ListBox(c.Frame2), "RFileList", {120, 480, 2295, 1815}, LeftHalf);
    c.Label6 = layout.label(c.Frame2, "Label6", "Directoriy links:", {2520, 240, 2175, 255}, OverRightHalf);
    c.Lower = layout.pictureButton(c.Frame2, "Lower", "lower", "Click to go to lower directory",
                                   {4680, 240, 375, 255}, TopRightCorner);
    c.RDirList = layout.place(new ListBox(c.Frame2), "RDirList", {2520, 480, 2535, 1815}, RightHalf);
    c.RDirList->setToolTip(QStringLiteral("Click a direcory to browse to it"));
    c.Label8 = layout.label(c.Frame2, "Label8", "(New) Path\\Filename:", {120, 2520, 4935, 255},
                            UnderListsFullWidth);
    c.RFilename =
        layout.textBox(c.Frame2, "RFilename", "C:\\Dummy.txt", {120, 2760, 4935, 285}, UnderListsFullWidth);
    c.Label5 = layout.label(c.Frame2, "Label5", "Node:", {120, 3120, 2295, 255}, UnderLists);
    // Right of the label, between the name box and the node box, and flush with the node box's right.
    c.Machines =
        layout.place(new QToolButton(c.Frame2), "Machines", {3600, 3075, 1455, 270}, UnderListsAtRight);
    c.Machines->setText(QStringLiteral("Machines…"));
    c.Machines->setToolTip(QStringLiteral("Add, edit or remove a machine of the cluster"));
    c.TargetComp =
        layout.place(new DropDownList(c.Frame2), "TargetComp", {120, 3360, 4935, 315}, UnderListsFullWidth);
    c.Frame4 =
        layout.frame(c.Frame2, "Frame4", "Quick commands", {120, 3720, 4935, 735}, UnderListsFullWidth);
    std::tie(c.RProperties, c.RCopy, c.RDelete, c.RRename) = fileButtons(c.Frame4, layout, "R", "remote");
    c.ForceRefresh =
        layout.button(c.Frame4, "ForceRefresh", "Refresh", "Refresh above boxes", {2280, 240, 1215, 375});
    c.Download =
        layout.button(c.Frame4, "Download", "Download", "Dowload remote file", {3600, 240, 1215, 375});

    c.RRefresh = new QTimer(c.Frame2);
    c.RRefresh->setObjectName(QStringLiteral("RRefresh"));
    c.RRefresh->setInterval(PollInterval);
}

} // namespace

std::string WindowState::remotePathTyped(const std::string& typed) const
{
    return basics::resolveTypedName(CurrentRemoteDir, typed);
}

Window::Window(databank::Data& bank, platform::Services services, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_data(bank), m_services(services), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Window"));
    setWindowTitle(QStringLiteral("MOXDESK"));
    setWindowIcon(picture(QStringLiteral("moxdesk")));

    const Twips twips = Twips::ofScreen();
    // The panes and the status bar under them fill the window's whole given size, so that size is
    // kept free for them inside the window system's border and title bar. The window opens at the
    // layout's size and grows from there, never smaller.
    m_startingSize = twips.size(10470, 4920);
    setMinimumSize(m_startingSize);
    resize(m_startingSize);
    const Layout layout(twips, m_stretch);
    buildLocalPane(m_controls, this, layout, m_services);
    buildRemotePane(m_controls, this, layout);
    m_controls.Status =
        layout.place(new StatusBar(this), "StatusBar", {0, 4590, 10470, 330}, UnderListsFullWidth);
    m_returnWatch = new ReturnWatch(m_services, this);
    m_transfers = new TransfersWindow(m_data, m_services.clock, m_dialogs, this);
    connect(m_controls.Status, &StatusBar::transfersRequested, m_transfers, &TransfersWindow::open);
    connect(m_transfers, &TransfersWindow::transferFinished, this,
            [this](const protocol::RequestState& request) {
                m_controls.Status->showNotice(engine_link::finishedText(request, m_state.LocalDescription),
                                              engine_link::outcomeText(request));
            });

    connect(m_controls.TargetComp, &DropDownList::clicked, this, &Window::onTargetCompClick);
    connect(m_controls.RDirList, &ListBox::clicked, this, &Window::onRDirListClick);
    connect(m_controls.Lower, &QPushButton::clicked, this, &Window::onLowerClick);
    connect(m_controls.RFileList, &ListBox::clicked, this, &Window::onRFileListClick);
    connect(m_controls.RRefresh, &QTimer::timeout, this, &Window::onRRefreshTimer);
    connect(m_controls.ForceRefresh, &QPushButton::clicked, this, &Window::onForceRefreshClick);
    connect(m_returnWatch, &ReturnWatch::changed, this, &Window::onReturnChanged);

    showCurrentLocalDirectory();
    connectLocalPane();
    connectFileCommands();
    connectMachines();
}

// The local lists start at the process's current drive and directory. A drive that is not ready
// leaves them empty.
void Window::showCurrentLocalDirectory()
{
    const platform::DriveMap& drives = m_services.drives;
    guarded([&] { m_controls.Drive->setDrive(drives.currentDrive()); });
    guarded([&] { m_controls.LDirList->setPath(drives.currentDirectory()); });
    guarded([&] { m_controls.LFileList->setPath(drives.currentDirectory()); });
}

} // namespace window
