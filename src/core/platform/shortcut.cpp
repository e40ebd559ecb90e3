/*
 * Builds freedesktop entries for the running program and stores them in the autostart, desktop or
 * menu folder. CreateShortcut() resolves the folder from the keyword, has shortcutEntry() compose
 * the text, creates the folder and hands the bytes to writeFileSafely(). Escaping works in two
 * layers: the Exec line is first quoted as a command argument and then, like the other variable
 * values, escaped as a key file value.
 */
#include "shortcut.h"

#include "platform/apppaths.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstring>

namespace kivo {

namespace {
QString xdgHome(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset variable reads as empty, which is not absolute, so unset, empty and relative values
    // all lead to the fallback below the home folder.
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
}

// Escapes a string for a desktop entry value (the key file layer).
QString escapeValue(const QString &text)
{
    QString out;
    // One pass over the input, so the backslashes added here are not escaped again.
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}
} // namespace

QString shortcutFolder(const QString &location)
{
    if (location == QLatin1String("start"))
        return xdgHome("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/autostart");
    if (location == QLatin1String("desk"))
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (location == QLatin1String("prog"))
        return xdgHome("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications/Programme");
    return QString();
}

QString desktopExecValue(const QString &programPath)
{
    // Inside double quotes the characters ", `, $ and \ need a backslash, and
    // a literal % is written %%.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The quoting must come first, since a reader undoes the two layers in reverse. The path
    // /opt/a$b% becomes "/opt/a\$b%%" and then "/opt/a\\$b%%"; a single backslash in the path ends
    // up as four.
    return escapeValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

// KIVO_APP_ID comes from the build: the id the desktop entry, the metainfo
// and the theme icon of the installed program are named by.
QString installedIconName()
{
    return QStringLiteral(KIVO_APP_ID);
}

QString shortcutEntry(const QString &name, const QString &iconFile, bool installed, bool autostart)
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The installed case gives a bare theme name; otherwise the path is made absolute, because the
    // desktop does not know the program's home folder.
    const QString icon = installed ? installedIconName() : QDir(AppPaths::homeFolder()).absoluteFilePath(iconFile);

    QString exec = desktopExecValue(program);
    const QString home = qEnvironmentVariable("KIVOVORLIX_HOME");
    // Exec has no syntax for setting variables, so env does it, giving for example: env
    // "KIVOVORLIX_HOME=/data/k" "/opt/k/prog". The folder written is the one AppPaths resolved,
    // not the raw text of the variable.
    if (!home.isEmpty())
        exec = QStringLiteral("env ") + desktopExecValue(QStringLiteral("KIVOVORLIX_HOME=") + AppPaths::homeFolder())
               + QLatin1Char(' ') + exec;
    // Added last, after the program, so that it reaches the program and not env.
    if (autostart)
        exec += QLatin1Char(' ') + QLatin1String(AutostartArgument);

    // All four texts go into a single arg() call, which replaces the markers in one pass, so a
    // "%2" within a name stays as it is. exec is already escaped and must not go through
    // escapeValue() again.
    return QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=%1\n"
                          "Comment=IT-News-Ticker\nExec=%2\nPath=%3\nIcon=%4\nTerminal=false\n"
                          "Categories=Network;News;\n")
        .arg(escapeValue(name), exec, escapeValue(programFolder), escapeValue(icon));
}

bool CreateShortcut(const QString &name, const QString &location, const QString &iconFile, bool create,
                    QString *errorText)
{
    // Comes before the keyword is looked at, so even an unknown location gives true here.
    if (!create)
        return true;
    const QString folder = shortcutFolder(location);
    if (folder.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("Unbekannter Ort für die Verknüpfung: „%1“").arg(location);
        return false;
    }
    // Only the "start" location gets the autostart argument; entries on the desktop or in the menu
    // start the program without it.
    const QString entry = shortcutEntry(name, iconFile, AppPaths::isInstalled(), location == QLatin1String("start"));

    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
    // mkpath() also succeeds when the folder exists. It is needed because writeFileSafely()
    // creates no folders.
    if (!QDir().mkpath(folder)) {
        if (errorText)
            *errorText = QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.")
                             .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Written beside and renamed over: a link at the entry's name is replaced, never followed.
    const int error = writeFileSafely(path, entry.toUtf8());
    // After a failure an earlier entry of that name is still in place, though a newly made folder
    // stays.
    if (error != 0) {
        if (errorText)
            *errorText = QStringLiteral("Die Verknüpfung konnte im Ordner „%1“ nicht gespeichert werden: %2")
                             .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    return true;
}

} // namespace kivo
