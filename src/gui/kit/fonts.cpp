/*
 * Builds the fonts from family lists tried in order, and narrows a label's text to the room it
 * has.
 */
#include "fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace kivo::DesignFonts {

namespace {
constexpr int MinimumStretch = 50;
}

QFont sans(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    return font;
}

QFont narrow(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    // QFontInfo names the family really found, which may be a later one in the list without a
    // narrow face.
    if (!QFontInfo(font).family().contains(QLatin1String("Narrow"), Qt::CaseInsensitive))
        font.setStretch(82);
    return font;
}

void fitText(QLabel *label, QFont font, int right)
{
    // The label must already be at its final x, as the room is counted from there.
    const int room = right - label->x();
    const auto advance = [label](const QFont &f) { return QFontMetrics(f).horizontalAdvance(label->text()); };
    const int width = advance(font);
    if (width > room && width > 0) {
        const int natural = font.stretch() > 0 ? font.stretch() : 100;
        // Starts at the proportional estimate: stretch 100, room 90 and width 120 give 75. Glyph
        // widths do not scale exactly, so single steps down follow until the text fits.
        for (int stretch = natural * room / width; stretch >= MinimumStretch; --stretch) {
            font.setStretch(stretch);
            if (advance(font) <= room)
                break;
        }
    }
    label->setFont(font);
    label->adjustSize();
}

} // namespace kivo::DesignFonts
