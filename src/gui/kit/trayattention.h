#pragma once

class QSystemTrayIcon;

namespace kivo {

// The status of the icon on a D-Bus tray (a status notifier host: KDE
// Plasma, Xfce's panel, GNOME with AppIndicator): "NeedsAttention" while the
// program wants to be looked at, "Active" otherwise. Such a tray may show an
// icon that needs attention in its own way, or move it out of an overflow.
namespace TrayAttention {

// Sets the status of the icon's item and tells the tray. False when the
// icon is not on a D-Bus tray: the X11 tray knows no status.
bool setNeedsAttention(QSystemTrayIcon &icon, bool needsAttention);

} // namespace TrayAttention
} // namespace kivo
