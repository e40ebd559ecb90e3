/*
 * Works out where the program's files belong, from the environment and the folder the executable
 * runs from. homeFolderFor() and cacheFolderFor() hold the rules, and the other path methods feed
 * them the running program's folders or append to their result. Nothing is cached, so a changed
 * environment shows at the next call. The methods that ask for the running program's folder need a
 * QCoreApplication to exist.
 */
#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef KIVO_INSTALL_BINDIR
#define KIVO_INSTALL_BINDIR ""
#endif

namespace kivo {

namespace {
// $XDG_DATA_HOME, or its default when it is unset or not an absolute path.
QString xdgDataHome()
{
    const QString value = qEnvironmentVariable("XDG_DATA_HOME");
    // cleanPath() drops a trailing slash, so the suffix the callers append gives no double one.
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// $XDG_CACHE_HOME, or its default when it is unset or not an absolute path.
QString xdgCacheHome()
{
    const QString value = qEnvironmentVariable("XDG_CACHE_HOME");
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QStringLiteral("/.cache");
}
} // namespace

QString AppPaths::homeFolder()
{
    return homeFolderFor(QCoreApplication::applicationDirPath(), installedProgramFolder());
}

QString AppPaths::dataFolder()
{
    return homeFolder() + QStringLiteral("/data");
}

QString AppPaths::cacheFolder()
{
    return cacheFolderFor(QCoreApplication::applicationDirPath(), installedProgramFolder());
}

QString AppPaths::dataFile(const QString &name)
{
    return dataFolder() + QLatin1Char('/') + name;
}

bool AppPaths::ensureDataFolder()
{
    // Also true when the folder exists already. dataFolder() and dataFile() only build strings, so
    // this has to run before the first write.
    return QDir().mkpath(dataFolder());
}

QString AppPaths::installedProgramFolder()
{
    return QStringLiteral(KIVO_INSTALL_BINDIR);
}

bool AppPaths::isInstalled()
{
    // Goes by location alone and stays true when KIVOVORLIX_HOME moves the files elsewhere.
    return isSameFolder(QCoreApplication::applicationDirPath(), installedProgramFolder());
}

QString AppPaths::homeFolderFor(const QString &programFolder, const QString &installedFolder)
{
    const QString env = qEnvironmentVariable("KIVOVORLIX_HOME");
    // A relative value is resolved against the current directory: "kv" in /tmp gives /tmp/kv.
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    if (isSameFolder(programFolder, installedFolder))
        return xdgDataHome() + QStringLiteral("/KivoVorlix");
    return QDir::cleanPath(programFolder);
}

QString AppPaths::cacheFolderFor(const QString &programFolder, const QString &installedFolder)
{
    // The variable is tested here as well because it outranks the installed case in
    // homeFolderFor(); when set, the cache stays beside the data.
    if (qEnvironmentVariable("KIVOVORLIX_HOME").isEmpty() && isSameFolder(programFolder, installedFolder))
        return xdgCacheHome() + QStringLiteral("/KivoVorlix");
    return homeFolderFor(programFolder, installedFolder) + QStringLiteral("/cache");
}

bool AppPaths::isSameFolder(const QString &a, const QString &b)
{
    // QDir takes an empty path as the current directory, which could match by chance.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString realA = QFileInfo(a).canonicalFilePath();
    const QString realB = QFileInfo(b).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; then only the cleaned spellings
    // are compared, without resolving links.
    if (!realA.isEmpty() && !realB.isEmpty())
        return realA == realB;
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

} // namespace kivo
