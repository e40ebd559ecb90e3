#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kivo {

// The program's pictures, drawn at run time: toolbar glyphs, the tray frames,
// the source pictures of the setup panel and the red subscribed tick.
namespace Glyphs {
enum class Glyph { History, Browse, Mail, Clip, Refresh, Search, Homepage, Setup, Info, Close, Shortcut };

QIcon toolbarIcon(Glyph glyph, int size = 24);
// Tray animation frame 0 or 1; frame -1 is the resting icon.
QIcon trayFrame(int frame);
QIcon applicationIcon();
// The 80 x 35 picture of a source for its subscribe button.
QPixmap sourcePicture(const QString &label, const QColor &accent, const QSize &size = QSize(80, 35));
QPixmap subscribedTick();
} // namespace Glyphs

} // namespace kivo
