#pragma once

#include <QString>

namespace kivo {

// Where a shortcut goes. The keywords are compared exactly, so only the
// lower-case forms name a folder:
//   "start"  the XDG autostart folder (started at login)
//   "desk"   the desktop folder
//   "prog"   the applications menu, below a folder "Programme"
// The empty string for any other keyword.
QString shortcutFolder(const QString &location);

// Writes a freedesktop entry "<name>.desktop" that starts the running
// executable with the given icon (a path relative to the executable's home
// folder). An existing entry is replaced. Returns false with a German
// errorText when the location is unknown or the entry could not be written.
// With create false nothing is written and true is returned.
bool CreateShortcut(const QString &name, const QString &location, const QString &iconFile, bool create,
                    QString *errorText = nullptr);

// The Exec value for a program path: quoted and escaped as the desktop
// entry format asks, so that no character of the path acts as a field code
// or a shell character.
QString desktopExecValue(const QString &programPath);

} // namespace kivo
