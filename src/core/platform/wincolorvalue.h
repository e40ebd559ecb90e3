#pragma once

#include <QtGlobal>

namespace kivo {

// Colours are kept as 32-bit Windows colour values, the form in which the
// settings file stores them: 0x00BBGGRR for a direct colour (red in the low
// byte), 0x80000000 plus an index for a system colour.
using WinColor = qint32;

namespace WinColors {
constexpr WinColor BtnFace = qint32(0x8000000F); // stored as -2147483633
constexpr WinColor Black = 0;
} // namespace WinColors

} // namespace kivo
