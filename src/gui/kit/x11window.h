#pragma once

#include <QByteArrayList>

class QWindow;

namespace kivo {

// What the program tells an X11 window manager about its windows beyond
// what Qt says itself. Everything here does nothing on other platforms and
// on a build without libxcb.
namespace X11Window {

// Whether the program talks to an X server.
bool isActive();

// The ICCCM start state of `window` (WM_HINTS): a window that was minimized
// keeps the iconic start state in its hints after it was hidden, and a
// window manager maps it again as an icon. Call this before showing it.
void setNormalStartState(QWindow *window);

// Whether the window manager keeps `window` as an icon (WM_STATE); true
// where that is not known.
bool isIconic(QWindow *window);

// Asks the window manager to raise and activate `window` for what the user
// just did elsewhere (a notification's button, a tray of another program, a
// second start): the request carries the X server's time now, not the time
// of the program's last input event, which a window manager that guards the
// focus would take as stale and refuse.
void requestActivation(QWindow *window);

// _NET_WM_WINDOW_TYPE, the most specific type first.
void setWindowTypes(QWindow *window, const QByteArrayList &types);

} // namespace X11Window

} // namespace kivo
