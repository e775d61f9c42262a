#pragma once

#include <QRect>
#include <QSize>

namespace window {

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

} // namespace window
