#include "filearchive.h"
#include "archivesqlite.h"

#include "archivecause.h"
#include "searchindex.h"
#include "platform/workerresult.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <utility>

namespace kivo {

using namespace archivesqlite;

namespace {

const QString SupportedDriver = QStringLiteral("QSQLITE");
// 2: the search index (see searchindex.h).
constexpr int SchemaVersion = 2;

// Every row, newest first.
const char ListAllStatement[]
    = "select DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc";

const char MaxIdStatement[] = "select max(NEWSID) from MELDUNGEN";
// Through the index on MELDUNG; stops at the first row with the title.
const char FindTitleStatement[] = "select 1 from MELDUNGEN where MELDUNG = ?";
const char InsertStatement[]
    = "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values (?, ?, ?, '0', ?, ?)";

// As the refresh stores, with the row's own read mark and date.
const char CopyStatement[] = "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                             "select (select coalesce(max(NEWSID), 0) + 1 from MELDUNGEN), ?, ?, ?, ?, ? "
                             "where not exists (select 1 from MELDUNGEN where MELDUNG = ?)";

// A text in UTF-8, the file's encoding; it must live until the statement is reset.
int bindText(sqlite3_stmt *statement, int index, const QByteArray &text)
{
    return sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_STATIC);
}

// A failed call on the driver's connection, told as the driver tells it.
QSqlError statementError(sqlite3 *db, int rc)
{
    return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError, QString::number(rc));
}

} // namespace

FileArchive::FileArchive(const ArchiveSettings &settings, const QString &connectionName, int checkpointPages,
                         QList<QFuture<void>> &workerCheckpoints)
    : ArchiveBackend(settings, connectionName)
    , m_checkpointPages(checkpointPages)
    , m_workerCheckpoints(workerCheckpoints)
{
}

FileArchive::~FileArchive()
{
    // Its connection is its own; it ends with its current batch.
    m_indexBuilder.reset();
    // The statements go before the connection they were compiled on.
    m_findTitle.reset();
    m_maxId.reset();
    m_insert.reset();
    dropConnection();
    // This connection closed without copying the journal back (see open()).
    // Left as it is, the journal stays beside the file at its full size: the
    // next open reads all of it back, and since that forgets what was copied
    // already, the next commits append to it instead of starting it over, so
    // it grows with every start of the program. A last checkpoint on a worker
    // copies it back; when its connection is the last one on the file, its
    // close removes the journal. The store waits for it when it goes.
    if (m_journalWritten && m_checkpointPages > 0)
        startCheckpoint({});
}

void FileArchive::FinalizeStatement::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

bool FileArchive::open(QString *errorText, ArchiveStore::FileCheck check)
{
    const QString driver = m_settings.driverName();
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
    // Closing leaves the journal to a checkpoint on a worker (see the
    // destructor) instead of copying it into the file and syncing the disk
    // there and then: ending the program after a large refresh took a third
    // of a second for that alone.
    // Without worker checkpoints (a thread without an event loop) the close
    // copies it back as SQLite's own does.
    if (sqlite3 *db = nativeHandle(m_db); db && m_checkpointPages > 0)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return (check == ArchiveStore::FileCheck::Skip || checkFile(path, errorText)) && prepareSchema(errorText);
}

bool FileArchive::quickCheck(QSqlDatabase &db, QString *finding, QString *errorText)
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

bool FileArchive::checkFile(const QString &path, QString *errorText)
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

QString FileArchive::findDamage(const ArchiveSettings &settings, bool *checked)
{
    if (checked)
        *checked = false;
    const QString driver = settings.driverName();
    const QString path = settings.databasePath();
    if (driver != SupportedDriver || !QSqlDatabase::isDriverAvailable(driver) || !QFileInfo(path).isFile())
        return QString();
    const QString connection = newArchiveConnectionName();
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

bool FileArchive::prepareSchema(QString *errorText)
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
        || !exec(query, QStringLiteral("PRAGMA journal_size_limit=%1").arg(2 * ArchiveStore::CheckpointPages * 4096),
                 errorText))
        return false;
    query.finish();
    // Checkpoints run on a worker instead of inside a commit of this
    // connection: with their syncs they took up to a tenth of a second.
    if (sqlite3 *db = nativeHandle(m_db); db && m_checkpointPages > 0)
        sqlite3_wal_hook(db, &FileArchive::walCommitted, this);
    m_journalWritten = true;

    if (!exec(query, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'MELDUNGEN'"),
              errorText)
        || !query.next())
        return queryFailed(query, errorText);
    const bool haveTable = query.value(0).toInt() > 0;
    query.finish();
    if (haveTable && version == SchemaVersion)
        return noteSearchIndex(errorText);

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
        // Later versions migrate from `current` here. The search index of
        // version 2 comes with the table and is built afterwards, outside
        // this transaction, for the rows an older archive holds.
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
        for (const QString &statement : searchindex::schemaStatements()) {
            if (!exec(query, statement, errorText))
                return false;
        }
        return exec(query, QStringLiteral("COMMIT"), errorText);
    };
    if (build())
        return noteSearchIndex(errorText);
    query.exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool FileArchive::noteSearchIndex(QString *errorText)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!exec(query, QString::fromLatin1(searchindex::CompleteStatement), errorText))
        return false;
    if (!query.next())
        m_indexBuilder = std::make_unique<SearchIndexBuilder>(m_settings.databasePath());
    return true;
}

int FileArchive::walCommitted(void *archive, sqlite3 *, const char *, int pages)
{
    auto *self = static_cast<FileArchive *>(archive);
    if (pages >= self->m_checkpointPages && !self->m_checkpointRunning) {
        self->m_checkpointRunning = true;
        self->startCheckpoint([self] { self->m_checkpointRunning = false; });
    }
    return SQLITE_OK;
}

void FileArchive::startCheckpoint(const std::function<void()> &done)
{
    m_workerCheckpoints.removeIf([](const QFuture<void> &checkpoint) { return checkpoint.isFinished(); });
    const QFuture<void> checkpoint = QtConcurrent::run(&FileArchive::checkpoint, m_settings);
    m_workerCheckpoints.append(checkpoint);
    if (done)
        whenWorkerDone(checkpoint, &m_checkpointContext, done);
}

void FileArchive::checkpoint(const ArchiveSettings &settings)
{
    // Opening would make a new, empty file where the archive has gone.
    const QFileInfo file(settings.databasePath());
    if (!file.isFile() || file.isSymLink())
        return;
    const QString connection = newArchiveConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.driverName(), connection);
        db.setDatabaseName(settings.databasePath());
        db.setPassword(settings.password);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            // Passive: the window's connection goes on writing meanwhile.
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        }
        // When no other connection is left on the file, SQLite copies what is
        // still in the journal and removes it as this one closes; otherwise
        // the close leaves both alone.
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

bool FileArchive::control(const QString &statement, QSqlError *error)
{
    QSqlQuery query(m_db);
    if (exec(query, statement, nullptr))
        return true;
    if (error)
        *error = query.lastError();
    return false;
}

bool FileArchive::prepareArchiving(QSqlError *error)
{
    if (m_insert)
        return true;
    sqlite3 *db = nativeHandle(m_db);
    if (!db) {
        *error = QSqlError(QString(), QString(), QSqlError::ConnectionError, QString::number(SQLITE_ERROR));
        return false;
    }
    const auto prepare = [db, error](const char *sql, Statement *statement) {
        sqlite3_stmt *raw = nullptr;
        const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        statement->reset(raw);
        if (rc == SQLITE_OK)
            return true;
        *error = statementError(db, rc);
        statement->reset();
        return false;
    };
    Statement findTitle, maxId, insert;
    if (!prepare(FindTitleStatement, &findTitle) || !prepare(MaxIdStatement, &maxId)
        || !prepare(InsertStatement, &insert))
        return false;
    m_findTitle = std::move(findTitle);
    m_maxId = std::move(maxId);
    m_insert = std::move(insert);
    return true;
}

bool FileArchive::readNextId(QSqlError *error)
{
    sqlite3_stmt *maxId = m_maxId.get();
    const int rc = sqlite3_step(maxId);
    if (rc == SQLITE_ROW)
        m_nextId = sqlite3_column_int64(maxId, 0) + 1; // an empty table gives null, read as 0
    else
        *error = statementError(sqlite3_db_handle(maxId), rc);
    sqlite3_reset(maxId);
    return rc == SQLITE_ROW;
}

bool FileArchive::storeHeadline(QChar typeLetter, const QString &meldung, const QString &link, bool *inserted,
                                QSqlError *error)
{
    if (!prepareArchiving(error))
        return false;
    // Texts are bound as UTF-8 (a null one as ""): the file's own encoding,
    // so SQLite compares and stores them without converting.
    const QByteArray title = meldung.toUtf8();
    sqlite3_stmt *find = m_findTitle.get();
    sqlite3 *db = sqlite3_db_handle(find);
    int rc = bindText(find, 1, title);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(find);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        *error = statementError(db, rc);
    sqlite3_reset(find);
    sqlite3_clear_bindings(find);
    if (rc == SQLITE_ROW)
        return true; // archived already
    if (rc != SQLITE_DONE || (m_nextId == 0 && !readNextId(error)))
        return false;

    sqlite3_stmt *insert = m_insert.get();
    const QByteArray linkText = link.toUtf8();
    const QByteArray letter = QStringView(&typeLetter, typeLetter.isNull() ? 0 : 1).toUtf8();
    const QByteArray day = m_inBatch ? m_batchDay : QDate::currentDate().toString(Qt::ISODate).toUtf8();
    rc = sqlite3_bind_int64(insert, 1, m_nextId);
    if (rc == SQLITE_OK)
        rc = bindText(insert, 2, title);
    if (rc == SQLITE_OK)
        rc = bindText(insert, 3, linkText);
    if (rc == SQLITE_OK)
        rc = bindText(insert, 4, letter);
    if (rc == SQLITE_OK)
        rc = bindText(insert, 5, day);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE)
        *error = statementError(db, rc);
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    if (rc != SQLITE_DONE)
        return false;
    // A failed insert leaves the id to the next headline.
    ++m_nextId;
    *inserted = true;
    return true;
}

bool FileArchive::archiveHeadline(QChar typeLetter, const QString &meldung, const QString &link, QString *failure)
{
    const auto note = [failure](const QSqlError &error) {
        if (failure->isEmpty())
            *failure = failureStatus(error);
    };
    // Inside a batch the batch's transaction holds the lock. Only one
    // statement writes per headline, and a failed statement takes back only
    // its own changes, so one failed headline leaves the others alone.
    const bool inBatch = m_inBatch;
    QSqlError error;
    if (!inBatch) {
        if (!control(QStringLiteral("BEGIN IMMEDIATE"), &error)) {
            note(error);
            return false;
        }
        m_nextId = 0;
    }

    bool inserted = false;
    const bool stored = storeHeadline(typeLetter, meldung, link, &inserted, &error);
    if (!stored) {
        note(error);
        // SQLite may take back the whole transaction after a failed statement
        // (a full disk, a trigger's RAISE(ROLLBACK)): the batch's headlines so
        // far are lost, and the rest of them commit alone, each reading the
        // highest id afresh, as others may write now.
        sqlite3 *db = nativeHandle(m_db);
        if (inBatch && db && sqlite3_get_autocommit(db)) {
            m_inBatch = false;
            m_nextId = 0;
        }
    }
    if (inBatch)
        return stored && inserted;
    if (stored) {
        if (control(QStringLiteral("COMMIT"), &error)) {
            m_nextId = 0;
            return inserted;
        }
        note(error);
    }
    control(QStringLiteral("ROLLBACK"), nullptr);
    m_nextId = 0;
    return false;
}

void FileArchive::beginBatch()
{
    // Without the lock the headlines commit one by one; only what then fails counts.
    m_inBatch = control(QStringLiteral("BEGIN IMMEDIATE"), nullptr);
    // Read once, with the batch's first headline, inside the transaction.
    m_nextId = 0;
    // One date for the whole batch: asking for the local date reads the
    // time zone each time.
    m_batchDay = QDate::currentDate().toString(Qt::ISODate).toUtf8();
}

void FileArchive::endBatch(QString *failure)
{
    if (m_inBatch) {
        QSqlError error;
        if (!control(QStringLiteral("COMMIT"), &error)) {
            // Every headline of the batch is lost with it.
            *failure = failureStatus(error);
            control(QStringLiteral("ROLLBACK"), nullptr);
        }
    }
    m_inBatch = false;
    m_nextId = 0;
}

qint64 FileArchive::copyRows(const QList<CopiedRow> &rows, QString *errorText)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const auto failed = [&](const QSqlError &failure) {
        fail(failure.text(), errorText);
        query.finish();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        return qint64(-1);
    };
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query.lastError());
    if (!query.prepare(QString::fromLatin1(CopyStatement)))
        return failed(query.lastError());
    const auto orNull = [](const QString &text) {
        return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    };
    qint64 copied = 0;
    for (const CopiedRow &row : rows) {
        query.addBindValue(row.title);
        query.addBindValue(orNull(row.link));
        query.addBindValue(row.read.isNull() ? QStringLiteral("0") : row.read);
        query.addBindValue(orNull(row.type));
        query.addBindValue(orNull(row.day));
        query.addBindValue(row.title);
        if (!query.exec())
            return failed(query.lastError());
        copied += query.numRowsAffected() > 0 ? 1 : 0;
    }
    QSqlQuery commit(m_db);
    if (!commit.exec(QStringLiteral("COMMIT")))
        return failed(commit.lastError());
    return copied;
}

bool FileArchive::isKeptIn(const QString &file) const
{
    const QString kept = QFileInfo(m_settings.databasePath()).canonicalFilePath();
    return !kept.isEmpty() && kept == QFileInfo(file).canonicalFilePath();
}

QString FileArchive::failureStatus(const QSqlError &error)
{
    switch (sqliteCode(error)) {
    case SQLITE_FULL:
        return QStringLiteral("Archiv: Datenträger voll");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("Archiv: schreibgeschützt");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("Archiv: beschädigt");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Archiv: gesperrt");
    default:
        break;
    }
    const QString text = sqliteText(error);
    return QStringLiteral("Archiv: ") + (text.isEmpty() ? QStringLiteral("Fehler beim Schreiben") : text);
}

bool FileArchive::prepareReadState(QSqlQuery &query, const QString &meldung)
{
    if (!query.prepare(QStringLiteral("select GELESEN, NEWSID from MELDUNGEN where MELDUNG = ?")))
        return false;
    query.addBindValue(meldung);
    return true;
}

QString FileArchive::listAllStatement() const
{
    return QString::fromLatin1(ListAllStatement);
}

} // namespace kivo
