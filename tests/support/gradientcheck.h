#pragma once

// Checks for the design gradient of the program's windows: a vertical blend
// from the blue 14073244 at the top to the button face at the bottom.

#include "kit/wincolor.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

namespace gradientcheck {

inline bool nearColour(const QColor &a, const QColor &b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

inline QString colourText(const QColor &c)
{
    return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The panel alone, without the widgets on it.
inline QImage renderPanel(QWidget *panel)
{
    QImage image(panel->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// Empty when the columns `xs` of the panel run smoothly from the design blue
// at the top to the button face at the bottom; otherwise what is wrong.
inline QString verticalBlendFault(QWidget *panel, const QList<int> &xs)
{
    const QImage image = renderPanel(panel);
    const QColor top = kivo::WinColors::fromBgr(14073244);
    if (top != QColor(156, 189, 214))
        return QStringLiteral("Designblau ") + colourText(top);
    const QColor bottom = kivo::WinColors::toQColor(kivo::WinColors::BtnFace, panel->palette());
    if (top == bottom)
        return QStringLiteral("oben und unten gleich");
    const QColor expectedMiddle((top.red() + bottom.red()) / 2, (top.green() + bottom.green()) / 2,
                                (top.blue() + bottom.blue()) / 2);
    for (const int x : xs) {
        const QColor first = image.pixelColor(x, 0);
        const QColor last = image.pixelColor(x, image.height() - 1);
        const QColor middle = image.pixelColor(x, image.height() / 2);
        if (!nearColour(first, top))
            return QStringLiteral("x=%1 oben %2").arg(x).arg(colourText(first));
        if (!nearColour(last, bottom))
            return QStringLiteral("x=%1 unten %2").arg(x).arg(colourText(last));
        // The middle lies between both ends.
        if (!nearColour(middle, expectedMiddle, 4))
            return QStringLiteral("x=%1 Mitte %2").arg(x).arg(colourText(middle));
    }
    return QString();
}

} // namespace gradientcheck
