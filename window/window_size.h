#pragma once

#include <vector>

#include <QRect>
#include <QSize>

class QWidget;

namespace window {

// How a control follows its holder as the holder grows beyond its starting size: the share of the
// holder's extra width by which the control's left and right edges move, and of its extra height by
// which its top and bottom move. All zero keeps the control where it starts.
struct Anchors
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The controls of a window laid out at fixed starting places, stretched as the window grows: each
// control takes its starting place plus its anchors' shares of its holder's growth.
class Stretch
{
  public:
    // Takes control's present geometry as its starting place. Holders come before what they hold.
    void add(QWidget* control, Anchors anchors);
    // Places every control for a window grown by extra beyond its starting size.
    void apply(const QWidget* window, QSize extra) const;

  private:
    struct Entry
    {
        QWidget* control;
        QRect start;
        Anchors anchors;
    };
    std::vector<Entry> m_entries;
};

} // namespace window
