#pragma once

#include <QString>

namespace kivo {

class IniDocument;

// The archive's own settings, in section ARCHIVE of data/setup.ini (the program
// reads them, never writes them).
struct ArchiveSettings
{
    static inline const QString Section = QStringLiteral("ARCHIVE");
    // Key "Data Source"; relative paths are below AppPaths::homeFolder().
    QString dataSource = QStringLiteral("data/KivoVorlix.sqlite");
    // Key "Driver".
    QString driver = QStringLiteral("QSQLITE");
    // Key "Password"; handed to drivers that take one. Never shown, printed or logged.
    QString password = QStringLiteral("quillbard");

    // The two drivers the archive works with: a local file, or a PostgreSQL
    // server that several tickers share (dataSource is then a connection URI).
    static inline const QString FileDriver = QStringLiteral("QSQLITE");
    static inline const QString ServerDriver = QStringLiteral("QPSQL");

    // Empty or missing values keep the defaults.
    static ArchiveSettings fromIni(const IniDocument &ini);
    // The database file: dataSource, below the home folder when relative.
    QString databasePath() const;
    // The driver as Qt names it: Qt's driver names are upper case, and a
    // setup.ini may spell them in any case ("qpsql").
    QString driverName() const { return canonicalDriverName(driver); }
    static QString canonicalDriverName(const QString &name) { return name.trimmed().toUpper(); }
    // Whether the archive works with the driver: a file or a server.
    static bool isSupportedDriver(const QString &name)
    {
        const QString canonical = canonicalDriverName(name);
        return canonical == FileDriver || canonical == ServerDriver;
    }
    bool onServer() const { return driverName() == ServerDriver; }
};

} // namespace kivo
