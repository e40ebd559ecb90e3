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
// executable, the text of shortcutEntry() for it. An existing entry is
// replaced. Returns false with a German errorText when the location is
// unknown or the entry could not be written. With create false nothing is
// written and true is returned.
bool CreateShortcut(const QString &name, const QString &location, const QString &iconFile, bool create,
                    QString *errorText = nullptr);

// The argument an entry in the autostart folder starts the program with:
// the program then knows that it starts with the user's session.
inline constexpr char AutostartArgument[] = "--autostart";

// The desktop entry that starts the running executable. Its icon is the
// theme icon of the installed program (installedIconName()) when installed
// is true, else the file iconFile, a path relative to AppPaths::homeFolder().
// With KIVOVORLIX_HOME set the entry starts the program with that home; an
// autostart entry starts it with AutostartArgument.
QString shortcutEntry(const QString &name, const QString &iconFile, bool installed, bool autostart = false);

// The name the installed program's icon has in the icon theme.
QString installedIconName();

// The Exec value for a program path: quoted and escaped as the desktop
// entry format asks, so that no character of the path acts as a field code
// or a shell character.
QString desktopExecValue(const QString &programPath);

} // namespace kivo
