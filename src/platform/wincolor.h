#pragma once

#include <QColor>
#include <QPalette>

namespace kivo {

// Colours are kept as 32-bit Windows colour values, the form in which the
// settings file stores them: 0x00BBGGRR for a direct colour (red in the low
// byte), 0x80000000 plus an index for a system colour.
using WinColor = qint32;

namespace WinColors {
constexpr WinColor BtnFace = qint32(0x8000000F);  // stored as -2147483633
constexpr WinColor Black = 0;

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
