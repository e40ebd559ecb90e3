#pragma once

#include <QColor>

namespace kivo::Contrast {

// Relative luminance of a colour (sRGB), 0 for black to 1 for white.
double luminance(const QColor &color);
// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
double ratio(const QColor &a, const QColor &b);
// Black or white, whichever reads better on the fill; either reads at 4.5:1
// or better on any fill.
QColor readableOn(const QColor &fill);
// The preferred colour when it reads at `least` or better on the fill,
// otherwise readableOn(fill).
QColor readableOn(const QColor &fill, const QColor &preferred, double least = 4.5);

} // namespace kivo::Contrast
