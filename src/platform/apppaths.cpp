/*
 * Derives every path from homeFolder, which reads the environment anew on each call.
 */
#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>

namespace kivo {

QString AppPaths::homeFolder()
{
    // A relative value is resolved against the current directory; an empty one counts as unset.
    const QString env = qEnvironmentVariable("KIVOVORLIX_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    return QCoreApplication::applicationDirPath();
}

QString AppPaths::dataFolder()
{
    return homeFolder() + QStringLiteral("/data");
}

QString AppPaths::dataFile(const QString &name)
{
    return dataFolder() + QLatin1Char('/') + name;
}

bool AppPaths::ensureDataFolder()
{
    return QDir().mkpath(dataFolder());
}

} // namespace kivo
