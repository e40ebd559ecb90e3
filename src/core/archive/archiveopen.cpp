// Opening the archive: the connection, the check for a damaged file and the schema.
#include "archivestore.h"
#include "archivesqlite.h"

#include "archivecause.h"
#include "platform/workerresult.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>

namespace kivo {

using namespace archivesqlite;

namespace {

const QString SupportedDriver = QStringLiteral("QSQLITE");
constexpr int SchemaVersion = 1;

} // namespace

bool ArchiveStore::open(QString *errorText, FileCheck check)
{
    if (m_open)
        return true;
    if (!openConnection(errorText, check)) {
        dropConnection();
        return false;
    }
    m_open = true;
    emit AfterConnect();
    return true;
}

void ArchiveStore::close()
{
    const bool wasOpen = m_open;
    dropConnection();
    m_open = false;
    if (wasOpen) {
        emit Disconnect();
        emit AfterDisconnect();
    }
}


bool ArchiveStore::openConnection(QString *errorText, FileCheck check)
{
    const QString driver = m_settings.driverName();
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(QStringLiteral("Der Datenbanktreiber „%1“ ist nicht geladen.").arg(driver), errorText);
    if (m_settings.onServer())
        return openServer(errorText);
    if (driver != SupportedDriver)
        return fail(QStringLiteral("Der Datenbanktreiber „%1“ wird für das Archiv nicht unterstützt.").arg(driver),
                    errorText);

    const QString path = m_settings.databasePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Der Ordner „%1“ für das Archiv konnte nicht angelegt werden.")
                        .arg(QDir::toNativeSeparators(folder)),
                    errorText);

    m_db = QSqlDatabase::addDatabase(driver, m_connectionName);
    m_db.setDatabaseName(path);
    m_db.setPassword(m_settings.password);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        return fail(error.isValid() ? error.text()
                                    : QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden.")
                                          .arg(QDir::toNativeSeparators(path)),
                    errorText);
    }
    // Closing leaves the journal to the next checkpoint instead of copying it
    // into the file and syncing the disk there and then: ending the program
    // after a large refresh took a third of a second for that alone. The
    // journal is read back at the next open; nothing written is lost.
    if (sqlite3 *db = nativeHandle(m_db))
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return (check == FileCheck::Skip || checkFile(path, errorText)) && prepareSchema(errorText);
}

bool ArchiveStore::quickCheck(QSqlDatabase &db, QString *finding, QString *errorText)
{
    // Only reading here: the schema, the journal mode and the checkpoint on
    // close all come later or not at all.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    finding->clear();
    if (query.exec(QStringLiteral("PRAGMA quick_check(1)")) && query.next()) {
        const QString first = query.value(0).toString();
        if (first != QLatin1String("ok"))
            *finding = first.trimmed();
    } else {
        const QSqlError error = query.lastError();
        // A file that is no database or cannot be read keeps the driver's text.
        if (sqliteCode(error) != SQLITE_CORRUPT) {
            if (errorText)
                *errorText = error.isValid() ? error.text() : QStringLiteral("Das Archiv hat keine Antwort geliefert.");
            return false;
        }
        *finding = sqliteText(error).trimmed();
    }
    query.finish();
    // The check read every page; the cache keeps none of them.
    if (sqlite3 *handle = nativeHandle(db))
        sqlite3_db_release_memory(handle);
    return true;
}

bool ArchiveStore::checkFile(const QString &path, QString *errorText)
{
    // A file damaged in the middle would otherwise open without a word and be
    // written on.
    QString finding;
    if (!quickCheck(m_db, &finding, errorText))
        return false;
    if (finding.isEmpty())
        return true;
    return fail(archiveDamagedText(path) + QLatin1Char(' ') + finding, errorText);
}

QString ArchiveStore::findDamage(const ArchiveSettings &settings, bool *checked)
{
    if (checked)
        *checked = false;
    if (settings.onServer())
        return findServerProblem(settings, checked);
    const QString driver = settings.driverName();
    const QString path = settings.databasePath();
    if (driver != SupportedDriver || !QSqlDatabase::isDriverAvailable(driver) || !QFileInfo(path).isFile())
        return QString();
    const QString connection = nextConnectionName();
    QString damage;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
        db.setDatabaseName(path);
        db.setPassword(settings.password);
        // Read-only: whatever the file holds, this connection changes nothing of it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        QString finding;
        if (db.open() && quickCheck(db, &finding, nullptr)) {
            if (checked)
                *checked = true;
            if (!finding.isEmpty())
                damage = archiveDamagedText(path) + QLatin1Char(' ') + finding;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return damage;
}

bool ArchiveStore::prepareSchema(QString *errorText)
{
    QSqlQuery query(m_db);
    // SQLite reads the file only now; a file that is no database fails here.
    if (!exec(query, QStringLiteral("PRAGMA user_version"), errorText) || !query.next())
        return queryFailed(query, errorText);
    const int version = query.value(0).toInt();
    query.finish();
    const auto tooNew = [&](int found) {
        return fail(QStringLiteral("Das Archiv „%1“ stammt aus einer neueren Programmversion (Schema %2) "
                                   "und kann nicht geöffnet werden.")
                        .arg(QDir::toNativeSeparators(m_settings.databasePath()))
                        .arg(found),
                    errorText);
    };
    if (version > SchemaVersion)
        return tooNew(version);

    // The journal file is cut back to twice the checkpoint size after a
    // checkpoint should it ever have grown beyond.
    if (!exec(query, QStringLiteral("PRAGMA journal_mode=WAL"), errorText)
        || !exec(query, QStringLiteral("PRAGMA synchronous=NORMAL"), errorText)
        || !exec(query, QStringLiteral("PRAGMA journal_size_limit=%1").arg(2 * CheckpointPages * 4096), errorText))
        return false;
    query.finish();
    // Checkpoints run on a worker instead of inside a commit of this
    // connection: with their syncs they took up to a tenth of a second.
    if (sqlite3 *db = nativeHandle(m_db))
        sqlite3_wal_hook(db, &ArchiveStore::walCommitted, this);

    if (!exec(query, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'MELDUNGEN'"),
              errorText)
        || !query.next())
        return queryFailed(query, errorText);
    const bool haveTable = query.value(0).toInt() > 0;
    query.finish();
    if (haveTable && version == SchemaVersion)
        return true;

    // First open (or a table that went missing): build the schema in one write
    // transaction, so two programs starting together do not trip over each other.
    if (!exec(query, QStringLiteral("BEGIN IMMEDIATE"), errorText))
        return false;
    const auto build = [&]() -> bool {
        if (!exec(query, QStringLiteral("PRAGMA user_version"), errorText) || !query.next())
            return queryFailed(query, errorText);
        const int current = query.value(0).toInt();
        query.finish();
        if (current > SchemaVersion)
            return tooNew(current);
        // Later versions migrate from `current` here.
        const QString statements[] = {
            QStringLiteral("CREATE TABLE IF NOT EXISTS MELDUNGEN (NEWSID INTEGER PRIMARY KEY, MELDUNG TEXT NOT NULL, "
                           "LINK TEXT, GELESEN TEXT NOT NULL DEFAULT '0', TYP TEXT, DATUM DATE)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS MELDUNGEN_MELDUNG ON MELDUNGEN (MELDUNG)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS MELDUNGEN_DATUM ON MELDUNGEN (DATUM DESC, NEWSID DESC)"),
            QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion),
        };
        for (const QString &statement : statements) {
            if (!exec(query, statement, errorText))
                return false;
        }
        return exec(query, QStringLiteral("COMMIT"), errorText);
    };
    if (build())
        return true;
    query.exec(QStringLiteral("ROLLBACK"));
    return false;
}

void ArchiveStore::dropConnection()
{
    // A batch ends with its connection; what went wrong with it is still
    // told by endBatch().
    m_inBatch = false;
    m_batchBegun = false;
    m_waiting.clear();
    m_onServer = false;
    m_findTitle.reset();
    m_maxId.reset();
    m_insert.reset();
    if (!m_db.isValid())
        return;
    m_db.close();
    // Every copy of the handle must be gone before the connection is removed.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

int ArchiveStore::walCommitted(void *store, sqlite3 *, const char *, int pages)
{
    auto *self = static_cast<ArchiveStore *>(store);
    if (pages >= self->m_checkpointPages && !self->m_checkpointRunning) {
        self->m_checkpointRunning = true;
        whenWorkerDone(QtConcurrent::run(&ArchiveStore::checkpoint, self->m_settings), self,
                       [self] { self->m_checkpointRunning = false; });
    }
    return SQLITE_OK;
}

void ArchiveStore::checkpoint(const ArchiveSettings &settings)
{
    const QString connection = nextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.driverName(), connection);
        db.setDatabaseName(settings.databasePath());
        db.setPassword(settings.password);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            if (sqlite3 *handle = nativeHandle(db))
                sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            // Passive: the window's connection goes on writing meanwhile.
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace kivo
