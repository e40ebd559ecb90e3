#pragma once

#include <QFont>

class QLabel;

namespace kivo::DesignFonts {

// The windows were laid out for "MS Sans Serif"; Arial's metrics come
// closest where that font is missing.
QFont sans(int pixelSize);
// "Arial Narrow", or where no narrow face exists the plain one drawn at 82 %
// of its width (which is what Arial Narrow is).
QFont narrow(int pixelSize);
// Gives the label the font and fits it to its text; a text that would reach
// past `right` is drawn narrowed just enough (not below half its width).
void fitText(QLabel *label, QFont font, int right);

} // namespace kivo::DesignFonts
