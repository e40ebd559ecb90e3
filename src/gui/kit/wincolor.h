#pragma once

#include "platform/wincolorvalue.h"

#include <QColor>
#include <QPalette>

namespace kivo {

namespace WinColors {
bool isSystemColor(WinColor value);
// Resolves a colour value against a palette; system colours map to the
// matching palette role (button face, window, highlight, ...).
QColor toQColor(WinColor value, const QPalette &palette = QPalette());
// A direct colour value for a QColor (alpha is dropped).
WinColor fromQColor(const QColor &color);
// A direct colour given as the 24-bit number with red in the low byte.
QColor fromBgr(quint32 bgr);
} // namespace WinColors

} // namespace kivo
