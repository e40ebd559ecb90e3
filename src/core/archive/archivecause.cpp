/*
 * Turns a failed opening of the archive into a German message that names a likely cause. The
 * driver is judged first, then for an archive file the damage text from the store, the file
 * itself, its folder and at last the free space; the first finding wins. The checks probe the
 * system at the time of the call, so they may find nothing, and then the message carries only the
 * database's own words. For a server only the driver is checked. Each overload for whole settings
 * chooses between the two ways, and openFailureText() puts the message together.
 */
#include "archivecause.h"

#include "archiveserver.h"
#include "archivestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStorageInfo>
#include <QTemporaryFile>

namespace kivo {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Declared early because the public functions below call it; its definition sits in the second
// unnamed namespace, which is the same one within a source file.
QString openFailureText(const QString &shownName, const QString &cause, const QString &driverErrorText);

// Below this SQLite cannot even write its journal index (32 KiB) and a page or two.
constexpr qint64 MinimumFreeBytes = 64 * 1024;

QString diskCause(const QString &folder)
{
    QString existing = folder;
    // Climbs to the nearest existing folder, since a missing one has no storage to ask. The root
    // is its own parent, which ends the loop.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo storage(existing);
    // A read-only volume is left out, as it may report no free space without being full. With
    // 40000 bytes free the disk counts as full, with 70000 it does not, the limit being 65536.
    if (storage.isValid() && storage.isReady() && !storage.isReadOnly() && storage.bytesAvailable() < MinimumFreeBytes)
        return QStringLiteral("Der Datenträger mit dem Ordner „%1“ ist voll.").arg(native(existing));
    return QString();
}

// Whether a file can be created in the folder: the permission bits do not
// tell everything (root, immutable folders, read-only mounts), so try it.
bool canCreateFileIn(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.kivo-probe-XXXXXX"));
    return probe.open();
}

// Looks only at access and the first 16 bytes, so damage further inside passes unnoticed. Reading
// is tried before writing to tell an unreadable file from a write-protected one.
QString fileCause(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Die Archivdatei „%1“ kann nicht gelesen werden.").arg(native(path));
    // SQLite takes an empty file as a new database.
    const QByteArray head = file.read(16);
    // The explicit length keeps the closing zero byte: 15 characters and the zero make 16. A file
    // that is shorter but not empty therefore never matches.
    static const QByteArray magic("SQLite format 3\0", 16);
    if (!head.isEmpty() && head != magic)
        return QStringLiteral("Die Datei „%1“ ist keine SQLite-Datenbank.").arg(native(path));
    file.close();
    // ExistingOnly keeps this probe from creating the file should it have vanished since the first
    // open.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return QStringLiteral("Die Archivdatei „%1“ ist schreibgeschützt.").arg(native(path));
    return QString();
}

QString folderCause(const QString &folder)
{
    // The nearest part of the path that exists decides.
    QString existing = folder;
    QFileInfo info(existing);
    // For /a/b/c with only /a present, existing goes from /a/b/c over /a/b to /a.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == existing)
            break;
        existing = parent;
        info = QFileInfo(existing);
    }
    if (info.exists() && !info.isDir())
        return QStringLiteral("Der Ordner „%1“ für das Archiv kann nicht angelegt werden, weil „%2“ eine Datei ist.")
            .arg(native(folder), native(existing));
    if (existing == folder) {
        // SQLite creates its journal files beside the database, so the folder must be writable
        // even if the archive file already is.
        if (!canCreateFileIn(folder))
            return QStringLiteral("In den Ordner „%1“ kann nicht geschrieben werden.").arg(native(folder));
        return QString();
    }
    if (!info.exists() || !canCreateFileIn(existing))
        return QStringLiteral("Der Ordner „%1“ für das Archiv kann nicht angelegt werden, weil in „%2“ nicht "
                              "geschrieben werden kann.")
            .arg(native(folder), native(existing));
    return QString();
}

} // namespace

bool archiveDriverMissing(const QString &driverName)
{
    return !QSqlDatabase::isDriverAvailable(ArchiveSettings::canonicalDriverName(driverName));
}

QString archiveDriverAdvice(const QString &driverName)
{
    // The canonical spelling is used for the comparisons and in the text. Support is checked
    // before availability, so a driver that is loaded but unsuitable still gets advice.
    const QString driver = ArchiveSettings::canonicalDriverName(driverName);
    if (!ArchiveSettings::isSupportedDriver(driver))
        return QStringLiteral("Der Qt-Datenbanktreiber „%1“ wird für das Archiv nicht unterstützt: Tragen Sie in "
                              "[ARCHIVE] Driver=QSQLITE für eine Archivdatei oder Driver=QPSQL für einen "
                              "PostgreSQL-Server ein.")
            .arg(driver);
    if (!archiveDriverMissing(driver))
        return QString();
    return QStringLiteral("Der Qt-Datenbanktreiber „%1“ fehlt: Installieren Sie das Debian-Paket %2.")
        .arg(driver, driver == ArchiveSettings::ServerDriver ? QStringLiteral("libqt6sql6-psql")
                                                             : QStringLiteral("libqt6sql6-sqlite"));
}

// The wording also serves as a marker: the store puts it at the start of its error and
// archiveFailureCause() looks for it there. Both must build it from the same path, or the damage
// goes unrecognised.
QString archiveDamagedText(const QString &databasePath)
{
    return QStringLiteral("Die Archivdatei „%1“ ist beschädigt.")
        .arg(native(QFileInfo(databasePath).absoluteFilePath()));
}

QString archiveFailureCause(const QString &driverName, const QString &databasePath, const QString &driverErrorText)
{
    const QString advice = archiveDriverAdvice(driverName);
    if (!advice.isEmpty())
        return advice;

    // Without a path there is nothing to probe; QFileInfo would otherwise resolve the empty name.
    if (databasePath.isEmpty())
        return QString();
    // Damage inside the file only SQLite's check finds; the store says so at the
    // start of its text. The other checks look at the system.
    const QString damaged = archiveDamagedText(databasePath);
    if (driverErrorText.trimmed().startsWith(damaged))
        return damaged;
    const QFileInfo file(databasePath);
    const QString path = file.absoluteFilePath();
    if (file.isDir())
        return QStringLiteral("„%1“ ist ein Ordner und keine Archivdatei.").arg(native(path));
    if (file.exists()) {
        const QString cause = fileCause(path);
        if (!cause.isEmpty())
            return cause;
    }
    // Also runs when the file exists and passed its own check, because a usable file in an
    // unwritable folder still fails.
    const QString cause = folderCause(file.absolutePath());
    if (!cause.isEmpty())
        return cause;
    // Comes last, so a full disk is named only when file and folder gave no cause.
    return diskCause(file.absolutePath());
}

QString archiveOpenFailureText(const QString &driverName, const QString &databasePath, const QString &driverErrorText)
{
    return openFailureText(QFileInfo(databasePath).absoluteFilePath(),
                           archiveFailureCause(driverName, databasePath, driverErrorText), driverErrorText);
}

QString archiveFailureCause(const ArchiveSettings &settings, const QString &driverErrorText)
{
    // Settings that merely name a server are kept away from the file checks too, which would probe
    // a path that has no meaning for them.
    if (!settings.onServer() && !archiveNamesServer(settings))
        return archiveFailureCause(settings.driver, settings.databasePath(), driverErrorText);
    // What a server refuses, it says itself, in the driver's words.
    return archiveDriverAdvice(settings.driver);
}

QString archiveOpenFailureText(const ArchiveSettings &settings, const QString &driverErrorText)
{
    // The driver's text is masked before it goes on, because openFailureText() shows it as it is.
    if (!settings.onServer() && !archiveNamesServer(settings))
        return archiveOpenFailureText(settings.driver, settings.databasePath(),
                                      maskArchiveSecrets(settings, driverErrorText));
    return openFailureText(archiveShownName(settings), archiveFailureCause(settings, driverErrorText),
                           maskArchiveSecrets(settings, driverErrorText));
}

namespace {

QString openFailureText(const QString &shownName, const QString &cause, const QString &driverErrorText)
{
    QString text = QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden.").arg(native(shownName));
    if (!cause.isEmpty())
        text += QLatin1Char(' ') + cause;
    text += QStringLiteral(" Die Schlagzeilen werden weiter angezeigt, aber nicht archiviert.");
    QString details = driverErrorText.trimmed();
    // The store's damage text begins with the very sentence used as the cause. Cutting it off
    // leaves only the finding, so the sentence does not appear twice; if nothing remains, the
    // database paragraph is dropped.
    if (!cause.isEmpty() && details.startsWith(cause))
        details = details.mid(cause.size()).trimmed();
    if (!details.isEmpty())
        text += QStringLiteral("\n\nMeldung der Datenbank: ") + details;
    return text;
}

} // namespace

} // namespace kivo
