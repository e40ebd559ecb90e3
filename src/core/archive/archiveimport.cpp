#include "archiveimport.h"

#include "archivebackend.h"
#include "archiveserver.h"
#include "archivesqlite.h"
#include "feeds/headline.h"
#include "feeds/newssource.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kivo {

namespace {

// Rows read and written per transaction.
constexpr int RowsPerRun = 5000;

using SourceRow = CopiedRow;

const char SourceStatement[] = "select MELDUNG, LINK, GELESEN, TYP, DATUM from MELDUNGEN order by NEWSID";
const char SourceCountStatement[] = "select count(*) from MELDUNGEN";
// What MELDUNGEN is in the file. A view may compute rows without end, a
// virtual table runs a module's code: only a plain table is read.
const char SourceKindStatement[] = "select type, sql from sqlite_master "
                                   "where type in ('table', 'view') and name = 'MELDUNGEN' collate nocase";

// SQLite asks whether to go on after this many steps of a statement.
constexpr int StepsPerStopCheck = 10000;

// SQL NULL becomes a null string and stays distinct from empty text, so writeRun can store NULL
// again.
QString text(const QSqlQuery &query, int column)
{
    const QVariant value = query.value(column);
    return value.isNull() ? QString() : value.toString();
}

QString withoutNuls(QString text)
{
    return text.contains(QChar(0)) ? text.remove(QChar(0)) : text;
}

// yyyy-MM-dd of a day that exists, as the refresh writes DATUM.
bool isIsoDay(const QString &day)
{
    if (day.size() != 10)
        return false;
    for (qsizetype i = 0; i < day.size(); ++i) {
        const char16_t c = day.at(i).unicode();
        const bool wanted = i == 4 || i == 7 ? c == u'-' : c >= u'0' && c <= u'9';
        if (!wanted)
            return false;
    }
    return QDate::fromString(day, Qt::ISODate).isValid();
}

// The row as a refresh would have stored it, or false when no refresh
// could have: the title without NULs and apostrophes, trimmed and bounded,
// and not empty; a web link; one of the sources' type letters; a read mark
// of 0 or 1 (none is 0). A date that is not one is left out.
bool admit(SourceRow &row)
{
    row.title = boundTitle(trimControl(ArchiveStore::replaceApostrophes(withoutNuls(row.title))));
    if (row.title.isEmpty())
        return false;
    row.link = trimControl(withoutNuls(row.link));
    if (!isWebLink(row.link))
        return false;
    if (row.type.size() != 1 || !sourceForTypeLetter(row.type.at(0), nullptr))
        return false;
    if (row.read.isNull())
        row.read = QStringLiteral("0");
    else if (row.read != QLatin1String("0") && row.read != QLatin1String("1"))
        return false;
    if (!isIsoDay(row.day))
        row.day = QString();
    return true;
}

// SQLite's progress handler: a non-zero answer interrupts the statement.
int interruptWhenAsked(void *watch)
{
    return static_cast<const ImportWatch *>(watch)->stopRequested() ? 1 : 0;
}

// One named connection, removed with the object.
class Connection
{
public:
    Connection()
        : m_name(newArchiveConnectionName())
    {
    }
    ~Connection()
    {
        if (m_db.isValid())
            m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase &add(const QString &driver)
    {
        m_db = QSqlDatabase::addDatabase(driver, m_name);
        return m_db;
    }
    QSqlDatabase &db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

} // namespace

ArchiveImport importArchive(const QString &sourceFile, const ArchiveSettings &target, const ImportWatch &watch)
{
    ArchiveImport result;
    const QString shownSource = QDir::toNativeSeparators(QFileInfo(sourceFile).absoluteFilePath());
    const auto fail = [&](const QString &text) {
        result.ok = false;
        result.error = maskArchiveSecrets(target, text);
        return result;
    };
    const auto stopAsked = [&watch]() { return watch.stopRequested && watch.stopRequested(); };
    const auto stop = [&]() {
        result.ok = false;
        result.stopped = true;
        return result;
    };
    if (!QFileInfo(sourceFile).isFile())
        return fail(QStringLiteral("Die Archivdatei „%1“ gibt es nicht.").arg(shownSource));
    if (!QSqlDatabase::isDriverAvailable(ArchiveSettings::FileDriver))
        return fail(QStringLiteral("Der Qt-Datenbanktreiber „QSQLITE“ fehlt: Installieren Sie das Debian-Paket "
                                   "libqt6sql6-sqlite."));

    // The target's table and version as the ticker makes and checks them.
    // This thread has no event loop: the checkpoints run inside the commits.
    ArchiveStore store;
    store.setSettings(target);
    store.setCheckpointPages(0);
    QString openError;
    if (!store.open(&openError))
        return fail(QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden: %2")
                        .arg(archiveShownName(target), openError));

    Connection source;
    QSqlDatabase &from = source.add(ArchiveSettings::FileDriver);
    from.setDatabaseName(sourceFile);
    from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!from.open())
        return fail(QStringLiteral("Die Archivdatei „%1“ konnte nicht geöffnet werden: %2")
                        .arg(shownSource, from.lastError().text()));
    // A request to stop also ends a statement SQLite is still working on.
    sqlite3 *sourceHandle = archivesqlite::nativeHandle(from);
    if (sourceHandle && watch.stopRequested)
        sqlite3_progress_handler(sourceHandle, StepsPerStopCheck, &interruptWhenAsked,
                                 const_cast<ImportWatch *>(&watch));
    const auto unreadable = [&](const QString &why) {
        return fail(QStringLiteral("„%1“ ist kein lesbares KivoVorlix-Archiv: %2").arg(shownSource, why));
    };
    QSqlQuery read(from);
    read.setForwardOnly(true);
    // One read transaction: the table checked is the table read.
    if (!read.exec(QStringLiteral("BEGIN")) || !read.exec(QString::fromLatin1(SourceKindStatement)))
        return stopAsked() ? stop() : unreadable(read.lastError().text());
    if (!read.next())
        return read.lastError().isValid() ? unreadable(read.lastError().text())
                                          : unreadable(QStringLiteral("Die Datei enthält keine Tabelle MELDUNGEN."));
    if (read.value(0).toString() != QLatin1String("table"))
        return unreadable(QStringLiteral("MELDUNGEN ist darin eine Sicht (View), keine Tabelle."));
    if (read.value(1).toString().simplified().startsWith(QLatin1String("create virtual"), Qt::CaseInsensitive))
        return unreadable(QStringLiteral("MELDUNGEN ist darin eine virtuelle Tabelle, keine gewöhnliche."));
    read.finish();
    if (!read.exec(QString::fromLatin1(SourceCountStatement)) || !read.next())
        return stopAsked() ? stop() : unreadable(read.lastError().text());
    const qint64 total = read.value(0).toLongLong();
    read.finish();
    if (!read.exec(QString::fromLatin1(SourceStatement)))
        return stopAsked() ? stop() : unreadable(read.lastError().text());

    if (store.isKeptIn(sourceFile))
        return fail(QStringLiteral("Die Archivdatei „%1“ ist das Archiv selbst.").arg(shownSource));

    QList<SourceRow> run;
    run.reserve(RowsPerRun);
    const auto flush = [&]() -> bool {
        QString error;
        const qint64 copied = store.copyRows(run, &error);
        if (copied < 0) {
            result.error = error;
            return false;
        }
        result.copied += copied;
        result.skipped += run.size() - copied;
        run.clear();
        return true;
    };
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    qint64 rowsRead = 0;
    bool stopped = false;
    bool more = read.next();
    while (more) {
        // MELDUNG, LINK, TYP, GELESEN, DATUM
        SourceRow row{text(read, 0), text(read, 1), text(read, 3), text(read, 2), text(read, 4)};
        if (admit(row))
            run.append(std::move(row));
        else
            ++result.rejected;
        ++rowsRead;
        if (watch.progress && (rowsRead % ImportWatch::ProgressRows == 0 || sinceProgress.hasExpired(1000))) {
            watch.progress(rowsRead, total);
            sinceProgress.restart();
        }
        stopped = stopAsked();
        more = !stopped && read.next();
        if ((run.size() == RowsPerRun || !more) && !flush())
            return fail(QStringLiteral("Beim Kopieren ins Archiv „%1“ ist ein Fehler aufgetreten (%2 Zeilen "
                                       "kopiert): %3")
                            .arg(archiveShownName(target))
                            .arg(result.copied)
                            .arg(result.error));
    }
    if (stopped || (read.lastError().isValid() && stopAsked()))
        return stop();
    if (read.lastError().isValid())
        return fail(QStringLiteral("Die Archivdatei „%1“ konnte nicht ganz gelesen werden (%2 Zeilen kopiert): %3")
                        .arg(shownSource)
                        .arg(result.copied)
                        .arg(read.lastError().text()));
    result.ok = true;
    return result;
}

} // namespace kivo
