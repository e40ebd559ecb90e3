#pragma once

#include <QString>

namespace kivo {

struct ArchiveSettings;

// Whether the Qt driver the archive is set to use is not installed: the one
// failure the notice about installing a database driver is meant for.
bool archiveDriverMissing(const QString &driverName);

// What to do about the driver the archive is set to use, in one German line:
// the Debian package to install for a supported driver that is missing, or
// that the archive does not work with the driver. Empty when the driver is
// supported and installed. Driver names count in any case.
QString archiveDriverAdvice(const QString &driverName);

// The sentence that opens ArchiveStore::open's error text when SQLite finds
// the file damaged; SQLite's own words follow it there.
QString archiveDamagedText(const QString &databasePath);

// Why the archive could not be opened, as far as the system can tell: one
// German line naming the cause (the missing Qt driver and its Debian package,
// a damaged file, a file that is no SQLite database, a folder that cannot be
// written or created), or an empty string when nothing wrong can be found.
QString archiveFailureCause(const QString &driverName, const QString &databasePath, const QString &driverErrorText);

// The message shown when the archive does not open: a German sentence naming
// the file, the cause found on the system (when one is found) and, for the
// details, the driver's own words last (without the cause when they start with it).
QString archiveOpenFailureText(const QString &driverName, const QString &databasePath, const QString &driverErrorText);

// The same for the archive the settings name, a file or a PostgreSQL server
// (named by user, host, port and database, never with its password).
QString archiveFailureCause(const ArchiveSettings &settings, const QString &driverErrorText);
QString archiveOpenFailureText(const ArchiveSettings &settings, const QString &driverErrorText);

} // namespace kivo
