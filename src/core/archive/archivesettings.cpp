#include "archivesettings.h"

#include "platform/apppaths.h"
#include "platform/inifile.h"

#include <QDir>

namespace kivo {

ArchiveSettings ArchiveSettings::fromIni(const IniDocument &ini)
{
    ArchiveSettings settings;
    const auto pick = [&ini](const QString &key, QString *target, bool trim) {
        QString value = ini.readString(Section, key, QString());
        if (trim)
            value = value.trimmed();
        if (!value.isEmpty())
            *target = value;
    };
    pick(QStringLiteral("Data Source"), &settings.dataSource, true);
    pick(QStringLiteral("Driver"), &settings.driver, true);
    pick(QStringLiteral("Password"), &settings.password, false);
    settings.driver = settings.driverName();
    return settings;
}

QString ArchiveSettings::databasePath() const
{
    // A setup.ini brought over from Windows may spell the path with backslashes.
    QString source = dataSource.trimmed();
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(source))
        return QDir::cleanPath(source);
    return QDir::cleanPath(AppPaths::homeFolder() + QLatin1Char('/') + source);
}

} // namespace kivo
