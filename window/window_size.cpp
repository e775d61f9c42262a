#include "window/window_size.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <unordered_map>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include "engine_link/guarding.h"
#include "basics/windows_path.h"
#include "window/local_copies.h"
#include "window/local_pane.h"
#include "window/main_window.h"

namespace window {

using engine_link::guarded;

namespace {

// The window's place is kept where the program's log is (beside the program, or in the user's state
// directory for an installed program): reached through the databank
// library like every other file, so it keeps to the drive map and to a test's own prefix. The value
// is the inside of the window in pixels, "left top width height", readable with the databank tool.
constexpr const char* PlacementDatabank = "MOXDESK.DAT";
constexpr const char* PlacementKey = "Window";

// Edges that share a line move by the same share of the same growth, so rounding alike keeps them
// together.
int shareOf(double share, int growth)
{
    return static_cast<int>(std::lround(share * growth));
}

// A place kept on another screen, or on this one at another resolution, brought whole onto the
// screen under its middle (the primary screen when none is): the window with its border no larger
// than that screen's free area, but never below the least size, and moved in where it sticks out.
// The border is what the window system has said of it so far, none when it has said nothing yet.
QRect fittedOnScreen(const QRect& kept, QSize least, QMargins border)
{
    const QScreen* screen = QGuiApplication::screenAt(kept.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return QRect(kept.topLeft(), kept.size().expandedTo(least));
    const QRect free = screen->availableGeometry() - border;
    const QSize size = kept.size().boundedTo(free.size()).expandedTo(least);
    const int left =
        std::clamp(kept.left(), free.left(), std::max(free.left(), free.right() + 1 - size.width()));
    const int top =
        std::clamp(kept.top(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height()));
    return QRect(QPoint(left, top), size);
}

} // namespace

std::string Window::placementDatabank() const
{
    // Without a log, beside the program, as its other files; an installed program writes nothing
    // there, and keeps nothing then (a name of no file, which every databank operation leaves alone).
    if (m_log.directory().empty())
        return m_services.environment.programInstalled() ? std::string() : PlacementDatabank;
    return (basics::WindowsPath(m_log.directory()) / PlacementDatabank).text();
}

void Stretch::add(QWidget* control, Anchors anchors)
{
    m_entries.push_back({control, control->geometry(), anchors});
}

void Stretch::apply(const QWidget* window, QSize extra) const
{
    std::unordered_map<const QWidget*, QSize> growthOf{{window, extra}};
    for (const Entry& entry : m_entries) {
        const auto holder = growthOf.find(entry.control->parentWidget());
        const QSize growth = holder != growthOf.end() ? holder->second : QSize(0, 0);
        const int left = entry.start.left() + shareOf(entry.anchors.left, growth.width());
        const int top = entry.start.top() + shareOf(entry.anchors.top, growth.height());
        const int right =
            entry.start.left() + entry.start.width() + shareOf(entry.anchors.right, growth.width());
        const int bottom =
            entry.start.top() + entry.start.height() + shareOf(entry.anchors.bottom, growth.height());
        const QRect place(left, top, right - left, bottom - top);
        entry.control->setGeometry(place);
        growthOf[entry.control] = place.size() - entry.start.size();
    }
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_stretch.apply(this, (size() - m_startingSize).expandedTo(QSize(0, 0)));
}

void Window::closeEvent(QCloseEvent* event)
{
    guarded([&] { keepPlacement(); });
    guarded([&] { keepWhatIsShown(); });
    // A local copy half way is given up, its hidden copy deleted, rather than finished unseen.
    m_local->copies().stopAll();
    QWidget::closeEvent(event);
}

void Window::restorePlacement()
{
    std::istringstream kept(m_data.Query(placementDatabank(), PlacementKey));
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // A place that cannot be read leaves the window as it starts.
    if (!(kept >> left >> top >> width >> height))
        return;
    // Made now, the window learns the size of its border where the window system tells it early.
    create();
    const QRect inside = geometry();
    const QRect outside = frameGeometry();
    const QMargins border(inside.left() - outside.left(), inside.top() - outside.top(),
                          outside.right() - inside.right(), outside.bottom() - inside.bottom());
    setGeometry(fittedOnScreen(QRect(left, top, width, height), minimumSize(), border));
}

void Window::keepPlacement()
{
    const QRect place = windowState() == Qt::WindowNoState ? geometry() : normalGeometry();
    m_data.Set(placementDatabank(), PlacementKey,
               std::to_string(place.left()) + " " + std::to_string(place.top()) + " " +
                   std::to_string(place.width()) + " " + std::to_string(place.height()));
}

} // namespace window
