#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kivo {

// The program's pictures, drawn at run time: toolbar glyphs, the tray frames,
// the source pictures of the setup panel and the red subscribed tick.
namespace Glyphs {
enum class Glyph { History, Browse, Mail, Clip, Refresh, Search, Homepage, Setup, Info, Close, Shortcut };

QIcon toolbarIcon(Glyph glyph, int size = 24);
// The glyph for a button without a face of its own, on a fixed fill: drawn
// in `ink`, whatever the palette.
QIcon glyphOnFill(Glyph glyph, const QColor &ink, const QColor &fill);
// Tray animation frame 0 or 1; frame -1 is the resting icon.
QIcon trayFrame(int frame);
QIcon applicationIcon();
// The 80 x 35 picture of a source for its subscribe button, drawn for the
// given device pixel ratio; `subscribed` false gives it pale and grey.
QPixmap sourcePicture(const QString &label, const QColor &accent, const QSize &size = QSize(80, 35),
                      bool subscribed = true, qreal devicePixelRatio = 1.0);
// The room the name takes in a source picture, and the font it is written in
// there: up to 10 pixels high, narrowed or smaller until every word fits.
QRect sourcePictureTextRect(const QSize &size);
QFont sourcePictureFont(const QString &label, const QSize &size);
// The picture as an icon for a toggle button: bright while down (On), pale
// while up (Off), at the ratios of ordinary and doubled screens.
QIcon sourceIcon(const QString &label, const QColor &accent, const QSize &size);
QPixmap subscribedTick();
} // namespace Glyphs

} // namespace kivo
