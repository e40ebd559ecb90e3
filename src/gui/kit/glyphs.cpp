/*
 * Draws the program's icons with QPainter at run time instead of loading picture files. Toolbar
 * icons carry an engine that renders its glyph anew from the application's palette on each
 * request, while the glyphs on a given fill, the tray and application icons and the source
 * pictures are rendered beforehand at fixed sizes or pixel ratios. Both glyph routes meet in one
 * drawing routine that works in fractions of the side length, so a single description serves every
 * size. Nothing is kept between calls, but QPixmap and the application palette need a running
 * QGuiApplication.
 */
#include "glyphs.h"

#include "contrast.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace kivo::Glyphs {

namespace {
const QColor AccentColour(0xd8, 0x5a, 0x1c);
const QColor CloseColour(0xb0, 0x20, 0x20);

// The glyphs are drawn in the button text colour of the palette they are
// shown in; the coloured parts keep their colour where it stands out from
// the button (3:1, as for graphics), else they take the text colour too.
void drawGlyph(QPainter &p, Glyph glyph, qreal s, const QPalette &palette)
{
    const QColor Ink = palette.color(QPalette::ButtonText);
    const QColor button = palette.color(QPalette::Button);
    // On a white button the accent reaches about 3.9:1 and stays; on a mid grey such as 0xa0a0a0
    // it has only about 1.5:1, so the text colour replaces it.
    const QColor Accent = Contrast::ratio(AccentColour, button) >= 3.0 ? AccentColour : Ink;
    const QColor Close = Contrast::ratio(CloseColour, button) >= 3.0 ? CloseColour : Ink;
    QPen pen(Ink, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The margin also takes the strokes that leave the box: half a pen width is about 0.04 s and
    // the lid of the archive box juts out 0.03 s. At s = 24 the margin is 3.36 and the box 17.28
    // wide.
    const qreal m = s * 0.14; // margin
    const QRectF box(m, m, s - 2 * m, s - 2 * m);
    switch (glyph) {
    case Glyph::History: { // an archive box with a clock hand
        p.drawRect(QRectF(box.left(), box.top() + box.height() * 0.25, box.width(), box.height() * 0.75));
        p.drawLine(QPointF(box.left() - s * 0.03, box.top() + box.height() * 0.25),
                   QPointF(box.right() + s * 0.03, box.top() + box.height() * 0.25));
        const QPointF c(box.center().x(), box.top() + box.height() * 0.62);
        p.drawEllipse(c, s * 0.17, s * 0.17);
        p.drawLine(c, c + QPointF(0, -s * 0.11));
        p.drawLine(c, c + QPointF(s * 0.08, 0));
        break;
    }
    case Glyph::Browse: { // a globe
        p.drawEllipse(box);
        p.drawEllipse(QRectF(box.center().x() - box.width() * 0.22, box.top(), box.width() * 0.44, box.height()));
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
    }
    case Glyph::Mail: { // an envelope
        const QRectF r(box.left(), box.top() + box.height() * 0.18, box.width(), box.height() * 0.64);
        p.drawRect(r);
        p.drawPolyline(
            QPolygonF({r.topLeft(), QPointF(r.center().x(), r.center().y() + r.height() * 0.1), r.topRight()}));
        break;
    }
    case Glyph::Clip: { // a clipboard
        const QRectF r(box.left() + box.width() * 0.12, box.top() + box.height() * 0.08, box.width() * 0.76,
                       box.height() * 0.92);
        p.drawRoundedRect(r, s * 0.05, s * 0.05);
        // Filled for the clamp only; the brush is taken away again before the lines of text, which
        // sit at 35, 55 and 75 % of the sheet's height.
        p.setBrush(Ink);
        p.drawRect(QRectF(r.center().x() - s * 0.12, r.top() - s * 0.05, s * 0.24, s * 0.1));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            const qreal y = r.top() + r.height() * (0.35 + 0.2 * i);
            p.drawLine(QPointF(r.left() + s * 0.1, y), QPointF(r.right() - s * 0.1, y));
        }
        break;
    }
    case Glyph::Refresh: { // two arrows in a circle
        p.setPen(QPen(Accent, s / 10.0, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. The arcs
        // run from 30° to 180° and from 210° to 360°, which leaves two gaps of 30°.
        p.drawArc(box, 30 * 16, 150 * 16);
        p.drawArc(box, 210 * 16, 150 * 16);
        p.setBrush(Accent);
        const qreal a = s * 0.12;
        // The heads sit where the arcs end, at 180° on the left and 360° on the right, and point
        // into the gaps: the left one down, the right one up. Changing the arc angles means moving
        // the heads too.
        const QPointF t1(box.left() + box.width() * 0.07, box.center().y() + s * 0.02);
        p.drawPolygon(QPolygonF({t1, t1 + QPointF(-a, -a), t1 + QPointF(a, -a)}));
        const QPointF t2(box.right() - box.width() * 0.07, box.center().y() - s * 0.02);
        p.drawPolygon(QPolygonF({t2, t2 + QPointF(-a, a), t2 + QPointF(a, a)}));
        break;
    }
    case Glyph::Search: { // a magnifier
        const QRectF lens(box.left(), box.top(), box.width() * 0.62, box.height() * 0.62);
        p.drawEllipse(lens);
        p.setPen(QPen(Ink, s / 7.0, Qt::SolidLine, Qt::RoundCap));
        // 0.36 of the width both across and down is about 0.51 of it along the diagonal, so the
        // handle starts on the rim (radius 0.5) and not inside the lens.
        p.drawLine(lens.center() + QPointF(lens.width() * 0.36, lens.height() * 0.36), box.bottomRight());
        break;
    }
    case Glyph::Homepage: { // a house
        QPolygonF roof({QPointF(box.left(), box.center().y()), QPointF(box.center().x(), box.top()),
                        QPointF(box.right(), box.center().y())});
        p.drawPolyline(roof);
        p.drawRect(QRectF(box.left() + box.width() * 0.15, box.center().y(), box.width() * 0.7, box.height() * 0.5));
        p.drawRect(
            QRectF(box.center().x() - s * 0.07, box.bottom() - box.height() * 0.3, s * 0.14, box.height() * 0.3));
        break;
    }
    case Glyph::Setup: { // a gear
        const QPointF c = box.center();
        const qreal r1 = box.width() * 0.5, r2 = box.width() * 0.36;
        QPainterPath gear;
        // Sixteen points 22.5° apart, alternately on the outer and the inner radius, give eight
        // teeth; the count must stay even for the teeth to close evenly.
        for (int i = 0; i < 16; ++i) {
            const qreal ang = i * M_PI / 8.0;
            const qreal r = (i % 2 == 0) ? r1 : r2;
            const QPointF pt(c.x() + r * std::cos(ang), c.y() + r * std::sin(ang));
            if (i == 0)
                gear.moveTo(pt);
            else
                gear.lineTo(pt);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.drawEllipse(c, box.width() * 0.14, box.width() * 0.14);
        break;
    }
    case Glyph::Info: { // an "i" in a circle
        p.drawEllipse(box);
        p.setPen(QPen(Ink, s / 9.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(box.center().x(), box.center().y() - s * 0.02),
                   QPointF(box.center().x(), box.bottom() - s * 0.16));
        // A point drawn with a round cap becomes a disc as wide as the pen, s / 9, which makes the
        // dot of the "i".
        p.drawPoint(QPointF(box.center().x(), box.top() + s * 0.2));
        break;
    }
    case Glyph::Close: { // a cross
        p.setPen(QPen(Close, s / 8.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft() + QPointF(s * 0.08, s * 0.08), box.bottomRight() - QPointF(s * 0.08, s * 0.08));
        p.drawLine(box.topRight() + QPointF(-s * 0.08, s * 0.08), box.bottomLeft() + QPointF(s * 0.08, -s * 0.08));
        break;
    }
    case Glyph::Shortcut: { // an arrow out of a box
        p.drawRect(QRectF(box.left(), box.top() + box.height() * 0.3, box.width() * 0.7, box.height() * 0.7));
        p.setPen(QPen(Accent, s / 10.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(box.left() + box.width() * 0.35, box.bottom() - box.height() * 0.35), box.topRight());
        p.drawLine(box.topRight(), box.topRight() + QPointF(-s * 0.25, 0));
        p.drawLine(box.topRight(), box.topRight() + QPointF(0, s * 0.25));
        break;
    }
    }
}

QPixmap render(Glyph glyph, int size, const QPalette &palette)
{
    QPixmap pm(size, size);
    // A new pixmap holds undefined pixels, so it is cleared before the painter draws on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawGlyph(p, glyph, size, palette);
    return pm;
}

// Draws a glyph when it is shown, in the colours of the application's
// palette at that moment: a change of the desktop's theme recolours the
// toolbar. A disabled glyph takes the palette's disabled button text.
class GlyphEngine final : public QIconEngine
{
public:
    explicit GlyphEngine(Glyph glyph)
        : m_glyph(glyph)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        QPalette palette = QGuiApplication::palette();
        // Only this local copy of the palette changes. drawGlyph asks for colours without naming a
        // group and so gets those of the current one; the other modes look like the normal one.
        if (mode == QIcon::Disabled)
            palette.setCurrentColorGroup(QPalette::Disabled);
        // The glyph is square, on the shorter side: a request for 24 x 16 gives 16 x 16.
        return render(m_glyph, std::min(size.width(), size.height()), palette);
    }

    QIconEngine *clone() const override { return new GlyphEngine(m_glyph); }

private:
    Glyph m_glyph;
};

// Frame 1 is the orange picture with a red dot; every other number gives the plain blue one.
QPixmap trayPixmap(int frame, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QColor face = frame == 1 ? QColor(0xf0, 0xa0, 0x20) : QColor(0x2a, 0x6f, 0xb8);
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
    p.setBrush(Qt::white);
    const qreal bar = s * 0.12;
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(s * 0.2, s * (0.24 + 0.2 * i), s * (i == 2 ? 0.4 : 0.6), bar));
    if (frame == 1) {
        p.setBrush(QColor(0xc0, 0x10, 0x10));
        // Drawn last because it covers the right end of the top bar: the dot starts at 0.60 s, the
        // bar reaches to 0.80 s.
        p.drawEllipse(QPointF(s * 0.78, s * 0.24), s * 0.18, s * 0.18);
    }
    return pm;
}
} // namespace

QIcon toolbarIcon(Glyph glyph, int size)
{
    Q_UNUSED(size) // drawn at whatever size it is shown
    return QIcon(new GlyphEngine(glyph));
}

QIcon glyphOnFill(Glyph glyph, const QColor &ink, const QColor &fill)
{
    QPalette palette;
    // Set for all colour groups of a palette of its own, so the icon does not follow a later theme
    // change. The fill is not painted; it only decides whether the coloured parts stand out
    // enough.
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Button, fill);
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 40, 48})
        icon.addPixmap(render(glyph, size, palette));
    return icon;
}

QIcon trayFrame(int frame)
{
    QIcon icon;
    for (int size : {16, 22, 32, 48})
        icon.addPixmap(trayPixmap(frame < 0 ? 0 : frame, size));
    return icon;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(trayPixmap(0, size));
    return icon;
}

QRect sourcePictureTextRect(const QSize &size)
{
    // The text starts 2 pixels after the 6 pixel colour stripe and ends 2 before the right edge: a
    // picture 100 wide leaves 90 for it.
    return QRect(8, 0, size.width() - 10, size.height());
}

// Tries five sizes with six widths each, from 10 pixels at 100 % down to 6 pixels at 75 %, and
// takes the first that fits. When none does, the last and smallest one is returned and the label
// may still overrun.
QFont sourcePictureFont(const QString &label, const QSize &size)
{
    const QRect room = sourcePictureTextRect(size);
    QFont f;
    f.setBold(true);
    // Narrower letters first, then smaller ones.
    for (int pixels = 10; pixels >= 6; --pixels) {
        f.setPixelSize(pixels);
        for (int stretch = 100; stretch >= 75; stretch -= 5) {
            f.setStretch(stretch);
            // Height grows with each wrapped line; a single word too long for the room cannot wrap
            // and shows as excess width, so both are checked.
            const QRect needed = QFontMetrics(f).boundingRect(room, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                                                              label);
            if (needed.width() <= room.width() && needed.height() <= room.height())
                return f;
        }
    }
    return f;
}

QPixmap sourcePicture(const QString &label, const QColor &accent, const QSize &size, bool subscribed,
                      qreal devicePixelRatio)
{
    // Allocated in device pixels but drawn in logical ones: 88 x 31 at ratio 2 is 176 x 62 pixels,
    // and the stripe and font sizes below stay the same.
    QPixmap pm(size * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::white);
    {
        // The block ends the painter before the pixmap is returned or converted.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(0, 0, 6, size.height()), accent);
        p.setFont(sourcePictureFont(label, size));
        p.setPen(accent.darker(140));
        p.drawText(sourcePictureTextRect(size), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, label);
    }
    if (subscribed)
        return pm;
    // Not subscribed: the colours give way to a pale grey.
    QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb relies on the 32-bit format chosen above.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            // Keeps two fifths of the distance to white: black becomes 153, 100 becomes 193, and
            // white stays 255.
            const int pale = 255 - (255 - grey) * 2 / 5;
            line[x] = qRgb(pale, pale, pale);
        }
    }
    QPixmap faded = QPixmap::fromImage(image);
    // Without the ratio the picture would count as 176 x 62 logical pixels instead of 88 x 31.
    faded.setDevicePixelRatio(devicePixelRatio);
    return faded;
}

QIcon sourceIcon(const QString &label, const QColor &accent, const QSize &size)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // The icon's On state holds the coloured picture and Off the pale one, so a checkable
        // button changes between them without a new icon.
        icon.addPixmap(sourcePicture(label, accent, size, true, ratio), QIcon::Normal, QIcon::On);
        icon.addPixmap(sourcePicture(label, accent, size, false, ratio), QIcon::Normal, QIcon::Off);
    }
    return icon;
}

QPixmap subscribedTick()
{
    QPixmap pm(16, 8);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xe0, 0x00, 0x00), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With a pen 2 wide the stroke reaches 1 beyond its points, so heights from 1 to 7 just fill
    // the 8 pixels.
    p.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(7, 7), QPointF(13, 1)}));
    return pm;
}

} // namespace kivo::Glyphs
