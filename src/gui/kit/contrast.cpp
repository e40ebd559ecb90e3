/*
 * Measures colour contrast through relative luminance and uses it to choose a text colour for a
 * fill.
 */
#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace kivo::Contrast {

namespace {
double linear(double channel)
{
    // Undoes the sRGB curve, since the weights in luminance apply to linear light only.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
} // namespace

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &fill)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return ratio(fill, black) >= ratio(fill, white) ? black : white;
}

QColor readableOn(const QColor &fill, const QColor &preferred, double least)
{
    return ratio(fill, preferred) >= least ? preferred : readableOn(fill);
}

} // namespace kivo::Contrast
