/*
 * Converts twips to whole pixels at a screen's logical dots per inch, each value rounded to the
 * nearest pixel.
 */
#include "window/twips.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace window {

Twips Twips::ofScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 96 dots per inch is assumed, which is 15 twips a pixel.
    return Twips(screen != nullptr ? screen->logicalDotsPerInch() : 96.0);
}

int Twips::pixels(int twips) const
{
    // For example, 100 twips at 96 dots per inch are 6.67 pixels, which rounds to 7.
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

} // namespace window
