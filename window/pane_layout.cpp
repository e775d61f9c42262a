/*
 * Builds the panes' controls at places given in twips, converting them to pixels for the primary
 * screen. Layout creates each control in its holder, names it, sizes it and registers its anchors
 * with the stretch so it follows the window. picture() loads the program's own icons, registering
 * their resources on first use.
 */
#include "window/pane_layout.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QScreen>

// The pictures live in a static library: its resources are registered by hand, since nothing else
// would pull them into the program.
static void registerPictures()
{
    Q_INIT_RESOURCE(moxdesk);
}

namespace window {

QIcon picture(const QString& name)
{
    // A function-local static runs registerPictures exactly once, on the first call, even when
    // calls race.
    static const bool registered = (registerPictures(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/pictures/") + name);
}

Twips Twips::ofScreen()
{
    // Without a primary screen the converter assumes 96 dots per inch, that is 15 twips a pixel.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return Twips(screen != nullptr ? screen->logicalDotsPerInch() : 96.0);
}

int Twips::pixels(int twips) const
{
    // At 96 dpi, 375 twips give 25 pixels. At 144 dpi they give 37.5, which lround takes away from
    // zero to 38.
    return static_cast<int>(std::lround(twips * m_pixelsPerTwip));
}

QRect Twips::rect(int left, int top, int width, int height) const
{
    // Each edge is rounded on its own, so left plus width may differ by a pixel from the right
    // edge rounded as a whole.
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

QSize Twips::size(int width, int height) const
{
    return QSize(pixels(width), pixels(height));
}

QGroupBox* Layout::frame(QWidget* holder, const std::string& name, const char* caption, Place at,
                         Anchors anchors) const
{
    return place(new QGroupBox(QString::fromLatin1(caption), holder), name, at, anchors);
}

QLabel* Layout::label(QWidget* holder, const std::string& name, const char* caption, Place at,
                      Anchors anchors) const
{
    auto* label = place(new QLabel(QString::fromLatin1(caption), holder), name, at, anchors);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* Layout::button(QWidget* holder, const std::string& name, const char* caption,
                            const std::string& tooltip, Place at, Anchors anchors) const
{
    auto* button = place(new QPushButton(QString::fromLatin1(caption), holder), name, at, anchors);
    button->setToolTip(QString::fromStdString(tooltip));
    return button;
}

QPushButton* Layout::pictureButton(QWidget* holder, const std::string& name, const char* picture,
                                   const std::string& tooltip, Place at, Anchors anchors) const
{
    QPushButton* button = this->button(holder, name, "", tooltip, at, anchors);
    button->setIcon(window::picture(QString::fromLatin1(picture)));
    // The icon side is the button's shorter side in pixels less 5, at most 16. A 375-twip square
    // at 96 dpi gives 25 − 5 = 20, capped to 16.
    const int side = std::min(16, m_twips.pixels(std::min(at.width, at.height)) - 5);
    button->setIconSize(QSize(side, side));
    return button;
}

TextBox* Layout::textBox(QWidget* holder, const std::string& name, const char* text, Place at,
                         Anchors anchors) const
{
    return place(new TextBox(QString::fromLatin1(text), holder), name, at, anchors);
}

FileButtons fileButtons(QWidget* frame, const Layout& layout, const std::string& prefix,
                        const std::string& whose)
{
    // The tuple keeps the order Properties, Copy, Delete, Rename, all four on one row.
    return {layout.pictureButton(frame, prefix + "Properties", "properties",
                                 "Get " + whose + " file properties", {120, 240, 375, 375}),
            layout.pictureButton(frame, prefix + "Copy", "duplicate", "Duplicate " + whose + " file",
                                 {600, 240, 375, 375}),
            layout.pictureButton(frame, prefix + "Delete", "delete", "Delete " + whose + " file",
                                 {960, 240, 375, 375}),
            layout.button(frame, prefix + "Rename", "Rename", "Rename " + whose + " file",
                          {1320, 240, 855, 375})};
}

} // namespace window
