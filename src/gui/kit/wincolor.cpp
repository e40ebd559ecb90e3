/*
 * Converts between Windows colour numbers and QColor. A number is either a direct colour, with red
 * in the low byte, or an index into the system colours, marked by its top byte; toQColor() tells
 * them apart with isSystemColor() and looks an index up in the given palette. The way back gives
 * direct colours only, so a system colour that went through a QColor no longer follows the
 * palette.
 */
#include "wincolor.h"

namespace kivo::WinColors {

bool isSystemColor(WinColor value)
{
    // The whole top byte must be 0x80: 0x8000000F is system colour 15, while 0x02FF0000 counts as
    // a direct colour.
    return (quint32(value) & 0xFF000000u) == 0x80000000u;
}

QColor fromBgr(quint32 bgr)
{
    // 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QColor toQColor(WinColor value, const QPalette &palette)
{
    if (!isSystemColor(value))
        return fromBgr(quint32(value) & 0x00FFFFFFu);

    using R = QPalette::ColorRole;
    const quint32 index = quint32(value) & 0xFFu;
    // Entries that name no colour group take the palette's current one, so their result can differ
    // between an active, an inactive and a disabled widget.
    switch (index) {
    case 1:
        return palette.color(QPalette::Active, R::Dark); // desktop
    case 2:
        return palette.color(QPalette::Active, R::Highlight); // active caption
    case 3:
        return palette.color(QPalette::Inactive, R::Highlight); // inactive caption
    case 4:
        return palette.color(R::Window); // menu
    case 5:
        return palette.color(R::Base); // window
    case 6:
        return palette.color(R::Shadow); // window frame
    case 7:
        return palette.color(R::WindowText); // menu text
    case 8:
        return palette.color(R::Text); // window text
    case 9:
        return palette.color(QPalette::Active, R::HighlightedText); // caption text
    case 10:
    case 11:
        return palette.color(R::Window); // borders
    case 12:
        return palette.color(R::Mid); // app workspace
    case 13:
        return palette.color(R::Highlight);
    case 14:
        return palette.color(R::HighlightedText);
    case 15:
        return palette.color(R::Button); // button face
    case 16:
        return palette.color(R::Mid); // button shadow
    case 17:
        return palette.color(QPalette::Disabled, R::Text); // grey text
    case 18:
        return palette.color(R::ButtonText);
    case 19:
        return palette.color(QPalette::Inactive, R::HighlightedText);
    case 20:
        return palette.color(R::Light); // button highlight
    case 21:
        return palette.color(R::Shadow); // 3D dark shadow
    case 22:
        return palette.color(R::Midlight); // 3D light
    case 23:
        return palette.color(R::ToolTipText);
    case 24:
        return palette.color(R::ToolTipBase);
    case 26:
        return palette.color(R::Link); // hot light
    case 29:
        return palette.color(R::Highlight); // menu highlight
    case 30:
        return palette.color(R::Window); // menu bar
    // Indexes without an entry, such as 0, 25 or anything above 30, get the button colour.
    default:
        return palette.color(R::Button);
    }
}

WinColor fromQColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // The top byte stays 0, so the result is never taken for a system colour. QColor(255, 128, 0)
    // becomes 0x000080FF.
    return WinColor(quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16));
}

} // namespace kivo::WinColors
