/*
 * Copies the rows of an SQLite archive file into the archive the settings name, a file or a
 * server. ArchiveStore first opens the target once to prepare it, then the copy uses two
 * connections of its own, the source being read-only. Rows are read in NEWSID order and handed to
 * writeRun in runs of up to 5000. A failure ends the copy without undoing the earlier runs, so the
 * counts are returned along with the error. In a file target, titles already present are skipped,
 * which lets an interrupted import be repeated.
 */
#include "archiveimport.h"

#include "archiveserver.h"
#include "archivesqlite.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kivo {

namespace {

// Rows read and written per transaction.
constexpr int RowsPerRun = 5000;

using SourceRow = ArchiveServer::Row;

// The order matters for a file target, where rows are numbered anew as they are inserted and so
// keep their old sequence.
const char SourceStatement[] = "select MELDUNG, LINK, GELESEN, TYP, DATUM from MELDUNGEN order by NEWSID";

// As the refresh stores into a file, with the row's own read mark and date.
const char FileInsert[] =
    "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
    "select (select coalesce(max(NEWSID), 0) + 1 from MELDUNGEN), ?, ?, ?, ?, ? "
    "where not exists (select 1 from MELDUNGEN where MELDUNG = ?)";

// SQL NULL becomes a null string and stays distinct from empty text, so writeRun can store NULL
// again.
QString text(const QSqlQuery &query, int column)
{
    const QVariant value = query.value(column);
    return value.isNull() ? QString() : value.toString();
}

// One named connection, removed with the object.
class Connection
{
public:
    Connection()
        : m_name(archivesqlite::nextConnectionName())
    {
    }
    ~Connection()
    {
        if (m_db.isValid())
            m_db.close();
        // The handle must be let go before removeDatabase, which expects the connection to be
        // unused. Queries on it have to be gone as well; importArchive declares its query after
        // the connection, so it is destroyed first.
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

// Writes one run into the target; the number of rows copied, or -1.
qint64 writeRun(QSqlDatabase &db, bool onServer, const QList<SourceRow> &rows, QString *error)
{
    if (onServer) {
        QSqlError failure;
        const qint64 copied = ArchiveServer::storeRows(db, rows, &failure);
        if (copied < 0)
            *error = failure.text();
        return copied;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const auto failed = [&](const QSqlError &failure) {
        *error = failure.text();
        // The statement is reset first so that it is no longer active when the transaction is
        // rolled back.
        query.finish();
        if (db.isOpen())
            db.rollback();
        return qint64(-1);
    };
    // Takes the write lock at the start, so waiting for another writer happens here and not
    // halfway, and nobody else can change the highest NEWSID during the run.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query.lastError());
    if (!query.prepare(QString::fromLatin1(FileInsert)))
        return failed(query.lastError());
    qint64 copied = 0;
    for (const SourceRow &row : rows) {
        query.addBindValue(row.title);
        // A null string is bound as a typed NULL; only the read mark has a default, "0".
        query.addBindValue(row.link.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(row.link));
        query.addBindValue(row.read.isNull() ? QStringLiteral("0") : row.read);
        query.addBindValue(row.type.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(row.type));
        query.addBindValue(row.day.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(row.day));
        // The title is bound a second time for the "not exists" test.
        query.addBindValue(row.title);
        if (!query.exec())
            return failed(query.lastError());
        // No affected row means the title was already there, also when an earlier row of this run
        // brought it. A new row gets the highest NEWSID plus one: 42 after 41, or 1 in an empty
        // table.
        copied += query.numRowsAffected() > 0 ? 1 : 0;
    }
    QSqlQuery commit(db);
    // Rows count only once this succeeds; otherwise the whole run is rolled back and -1 returned.
    if (!commit.exec(QStringLiteral("COMMIT")))
        return failed(commit.lastError());
    return copied;
}

} // namespace

ArchiveImport importArchive(const QString &sourceFile, const ArchiveSettings &target)
{
    ArchiveImport result;
    const QString shownSource = QDir::toNativeSeparators(QFileInfo(sourceFile).absoluteFilePath());
    const auto fail = [&](const QString &text) {
        result.ok = false;
        // Every error text passes through the masking here, since it may quote the target's
        // driver. The counts reached so far stay in the result.
        result.error = maskArchiveSecrets(target, text);
        return result;
    };
    if (!QFileInfo(sourceFile).isFile())
        return fail(QStringLiteral("Die Archivdatei „%1“ gibt es nicht.").arg(shownSource));
    if (!QSqlDatabase::isDriverAvailable(ArchiveSettings::FileDriver))
        return fail(QStringLiteral("Der Qt-Datenbanktreiber „QSQLITE“ fehlt: Installieren Sie das Debian-Paket "
                                   "libqt6sql6-sqlite."));

    // The target's table and version as the ticker makes and checks them.
    {
        // The store ends with this block, before the copy opens its own connection to the target.
        ArchiveStore store;
        store.setSettings(target);
        QString error;
        if (!store.open(&error))
            return fail(QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden: %2")
                            .arg(archiveShownName(target), error));
    }

    Connection source;
    QSqlDatabase &from = source.add(ArchiveSettings::FileDriver);
    from.setDatabaseName(sourceFile);
    from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!from.open())
        return fail(QStringLiteral("Die Archivdatei „%1“ konnte nicht geöffnet werden: %2")
                        .arg(shownSource, from.lastError().text()));
    QSqlQuery read(from);
    // Forward-only keeps Qt from caching the rows already passed, so memory does not grow with the
    // archive.
    read.setForwardOnly(true);
    // A database without this table or one of its columns fails here, which is how a foreign file
    // is noticed.
    if (!read.exec(QString::fromLatin1(SourceStatement)))
        return fail(QStringLiteral("„%1“ ist kein lesbares KivoVorlix-Archiv: %2")
                        .arg(shownSource, read.lastError().text()));

    Connection destination;
    QSqlDatabase &into = destination.add(target.driver.trimmed());
    const bool onServer = target.onServer();
    if (onServer) {
        ArchiveServer server;
        QString problem;
        if (!ArchiveServer::fromSettings(target, &server, &problem))
            return fail(problem);
        server.configure(into);
    } else {
        // Canonical paths resolve symbolic links, so a link to the target is recognised as the
        // same file.
        if (QFileInfo(target.databasePath()).canonicalFilePath() == QFileInfo(sourceFile).canonicalFilePath())
            return fail(QStringLiteral("Die Archivdatei „%1“ ist das Archiv selbst.").arg(shownSource));
        into.setDatabaseName(target.databasePath());
        into.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    if (!into.open())
        return fail(QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden: %2")
                        .arg(archiveShownName(target), into.lastError().text()));

    QList<SourceRow> run;
    run.reserve(RowsPerRun);
    const auto flush = [&]() -> bool {
        QString error;
        const qint64 copied = writeRun(into, onServer, run, &error);
        if (copied < 0) {
            result.error = error;
            return false;
        }
        result.copied += copied;
        // Whatever was not stored counts as skipped: 5000 rows with 4200 copied add 800.
        result.skipped += run.size() - copied;
        run.clear();
        return true;
    };
    bool more = read.next();
    while (more) {
        // MELDUNG, LINK, TYP, GELESEN, DATUM
        run.append({text(read, 0), text(read, 1), text(read, 3), text(read, 2), text(read, 4)});
        // Reading ahead tells whether this row was the last, so the final short run is written
        // inside the loop: 12000 rows go out as 5000, 5000 and 2000. An empty source never enters
        // the loop and succeeds with zero counts.
        more = read.next();
        if ((run.size() == RowsPerRun || !more) && !flush())
            return fail(QStringLiteral("Beim Kopieren ins Archiv „%1“ ist ein Fehler aufgetreten (%2 Zeilen "
                                       "kopiert): %3")
                            .arg(archiveShownName(target))
                            .arg(result.copied)
                            .arg(result.error));
    }
    // next() returns false at the end and on an error alike; only lastError tells them apart. The
    // rows read before the error have already been written by then.
    if (read.lastError().isValid())
        return fail(QStringLiteral("Die Archivdatei „%1“ konnte nicht ganz gelesen werden (%2 Zeilen kopiert): %3")
                        .arg(shownSource)
                        .arg(result.copied)
                        .arg(read.lastError().text()));
    result.ok = true;
    return result;
}

} // namespace kivo
