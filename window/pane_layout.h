#pragma once

#include <string>
#include <tuple>

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QSize>

#include "window/controls.h"
#include "window/window_size.h"

namespace window {

// The window's own pictures: "moxdesk" (the window icon), "delete", "properties", "duplicate" and
// "lower".
QIcon picture(const QString& name);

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
                     Anchors anchors) const;
    QLabel* label(QWidget* holder, const std::string& name, const char* caption, Place at,
                  Anchors anchors = {}) const;
    QPushButton* button(QWidget* holder, const std::string& name, const char* caption,
                        const std::string& tooltip, Place at, Anchors anchors = {}) const;
    QPushButton* pictureButton(QWidget* holder, const std::string& name, const char* picture,
                               const std::string& tooltip, Place at, Anchors anchors = {}) const;
    TextBox* textBox(QWidget* holder, const std::string& name, const char* text, Place at,
                     Anchors anchors) const;

  private:
    Twips m_twips;
    Stretch& m_stretch;
};

using FileButtons = std::tuple<QPushButton*, QPushButton*, QPushButton*, QPushButton*>;

// The buttons both panes' quick commands start with, at the same places: Properties, Copy, Delete
// and Rename, named with the pane's prefix ("L" or "R") and saying in their tool tips whose file
// they act on ("local" or "remote").
FileButtons fileButtons(QWidget* frame, const Layout& layout, const std::string& prefix,
                        const std::string& whose);

} // namespace window
