#include "archivestore.h"

#include "archivecause.h"
#include "platform/apppaths.h"
#include "platform/inifile.h"

#include <QAtomicInt>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <utility>

namespace kivo {

namespace {

const QString SupportedDriver = QStringLiteral("QSQLITE");
constexpr int SchemaVersion = 1;
// A checkpoint costs two fsyncs however few pages it copies, and each new
// headline dirties one random page of the title index. Checkpointing every
// 4000 pages (about 16 MiB of journal) instead of SQLite's 1000 spreads the
// fsyncs over four times as many headlines; the journal file is cut back to
// twice that after a checkpoint should it ever have grown beyond.
constexpr int CheckpointPages = 4000;

// Every row, newest first.
const char ListAllStatement[] =
    "select DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc";

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("kivo-archive-%1").arg(counter.fetchAndAddRelaxed(1));
}

// SQLite's primary result code behind a QSQLITE error (the driver may hand
// over an extended one).
int sqliteCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : SQLITE_ERROR;
}

// SQLite's own words, without the driver's "Unable to fetch row".
QString sqliteText(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

} // namespace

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

ArchiveStore::ArchiveStore(QObject *parent)
    : QObject(parent)
    , m_connectionName(nextConnectionName())
{
}

ArchiveStore::~ArchiveStore()
{
    // No signals here: receivers may already be half destroyed (e.g. a parent window).
    dropConnection();
    m_open = false;
}

void ArchiveStore::setSettings(const ArchiveSettings &settings)
{
    m_settings = settings;
}

bool ArchiveStore::isOpen() const
{
    return m_open;
}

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

namespace {
// QSQLITE hands out its sqlite3 connection; the plugin links the same libsqlite3.
sqlite3 *nativeHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3 *const *>(handle.constData())
        : nullptr;
}
} // namespace

bool ArchiveStore::openConnection(QString *errorText, FileCheck check)
{
    const QString driver = m_settings.driver.trimmed();
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(QStringLiteral("Der Datenbanktreiber „%1“ ist nicht geladen.").arg(driver), errorText);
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
    const QString driver = settings.driver.trimmed();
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

    if (!exec(query, QStringLiteral("PRAGMA journal_mode=WAL"), errorText)
        || !exec(query, QStringLiteral("PRAGMA synchronous=NORMAL"), errorText)
        || !exec(query, QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(CheckpointPages), errorText)
        || !exec(query, QStringLiteral("PRAGMA journal_size_limit=%1").arg(2 * CheckpointPages * 4096), errorText))
        return false;
    query.finish();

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
    // A batch ends with its connection.
    m_inBatch = false;
    m_batchBegun = false;
    m_batchFailure.clear();
    m_countTitle.reset();
    m_maxId.reset();
    m_insert.reset();
    if (!m_db.isValid())
        return;
    m_db.close();
    // Every copy of the handle must be gone before the connection is removed.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool ArchiveStore::fail(const QString &text, QString *errorText) const
{
    if (errorText) {
        QString shown = text;
        // Only the driver speaks in these texts, but the password must never reach the user.
        if (m_settings.password.size() >= 4)
            shown.replace(m_settings.password, QStringLiteral("***"));
        *errorText = shown;
    }
    return false;
}

bool ArchiveStore::queryFailed(const QSqlQuery &query, QString *errorText) const
{
    const QSqlError error = query.lastError();
    return fail(error.isValid() ? error.text() : QStringLiteral("Das Archiv hat keine Antwort geliefert."), errorText);
}

bool ArchiveStore::exec(QSqlQuery &query, const QString &statement, QString *errorText)
{
    query.setForwardOnly(true);
    if (query.exec(statement))
        return true;
    return queryFailed(query, errorText);
}

bool ArchiveStore::requireOpen(QString *errorText) const
{
    if (m_open)
        return true;
    return fail(QStringLiteral("Das Archiv ist nicht geöffnet."), errorText);
}

QString ArchiveStore::fieldText(const QSqlQuery &query, const QString &name)
{
    if (!query.isValid())
        return QString();
    const QVariant value = query.value(name);
    return value.isNull() ? QString() : value.toString();
}

int ArchiveStore::fieldInt(const QSqlQuery &query, const QString &name)
{
    if (!query.isValid())
        return 0;
    const QVariant value = query.value(name);
    return value.isNull() ? 0 : value.toInt();
}

QString ArchiveStore::replaceApostrophes(QString title)
{
    return title.replace(QLatin1Char('\''), QChar(0x00B4));
}

bool ArchiveStore::prepareArchiving(QSqlError *error)
{
    if (m_insert)
        return true;
    auto countTitle = std::make_unique<QSqlQuery>(m_db);
    auto maxId = std::make_unique<QSqlQuery>(m_db);
    auto insert = std::make_unique<QSqlQuery>(m_db);
    countTitle->setForwardOnly(true);
    maxId->setForwardOnly(true);
    const auto prepare = [error](QSqlQuery &query, const QString &statement) {
        if (query.prepare(statement))
            return true;
        *error = query.lastError();
        return false;
    };
    if (!prepare(*countTitle, QStringLiteral("select count(MELDUNG) mCount from MELDUNGEN where MELDUNG = ?"))
        || !prepare(*maxId, QStringLiteral("select max (newsid) id from MELDUNGEN"))
        || !prepare(*insert, QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                            "values (?, ?, ?, ?, ?, ?)")))
        return false;
    m_countTitle = std::move(countTitle);
    m_maxId = std::move(maxId);
    m_insert = std::move(insert);
    return true;
}

bool ArchiveStore::ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link)
{
    if (!m_open)
        return false;
    QString meldung = replaceApostrophes(title);
    if (meldung.isNull())
        meldung = QStringLiteral("");

    // Inside a batch the batch's transaction holds the lock. Of the three
    // statements only the last one writes, and a failed statement takes back
    // only its own changes, so one failed headline leaves the others alone.
    QSqlQuery query(m_db);
    if (!m_inBatch && !exec(query, QStringLiteral("BEGIN IMMEDIATE"), nullptr)) {
        noteFailure(query.lastError());
        return false;
    }

    bool inserted = false;
    QSqlError failure;
    const auto failed = [&failure](const QSqlQuery &statement) {
        failure = statement.lastError();
        return false;
    };
    const auto store = [&]() -> bool {
        if (!prepareArchiving(&failure))
            return false;
        QSqlQuery &count = *m_countTitle;
        count.bindValue(0, meldung);
        if (!count.exec() || !count.next())
            return failed(count);
        const int known = fieldInt(count, QStringLiteral("mCount"));
        count.finish();
        if (known > 0)
            return true;

        QSqlQuery &maxId = *m_maxId;
        if (!maxId.exec() || !maxId.next())
            return failed(maxId);
        const int newsId = fieldInt(maxId, QStringLiteral("id")) + 1;
        maxId.finish();

        QSqlQuery &insert = *m_insert;
        insert.bindValue(0, newsId);
        insert.bindValue(1, meldung);
        insert.bindValue(2, link.isNull() ? QStringLiteral("") : link);
        insert.bindValue(3, QStringLiteral("0"));
        insert.bindValue(4, typeLetter.isNull() ? QStringLiteral("") : QString(typeLetter));
        insert.bindValue(5, m_inBatch ? m_batchDay : QDate::currentDate().toString(Qt::ISODate));
        if (!insert.exec())
            return failed(insert);
        inserted = true;
        return true;
    };
    const bool stored = store();
    if (m_countTitle) {
        m_countTitle->finish();
        m_maxId->finish();
    }
    if (!stored)
        noteFailure(failure);
    if (m_inBatch)
        return stored && inserted;
    if (stored) {
        if (exec(query, QStringLiteral("COMMIT"), nullptr))
            return inserted;
        noteFailure(query.lastError());
    }
    query.exec(QStringLiteral("ROLLBACK"));
    return false;
}

void ArchiveStore::beginBatch()
{
    if (!m_open || m_inBatch)
        return;
    m_batchBegun = true;
    m_batchFailure.clear();
    QSqlQuery query(m_db);
    // Without the lock the headlines commit one by one; only what then fails counts.
    m_inBatch = exec(query, QStringLiteral("BEGIN IMMEDIATE"), nullptr);
    // One date for the whole batch: asking for the local date reads the
    // time zone each time.
    m_batchDay = QDate::currentDate().toString(Qt::ISODate);
}

QString ArchiveStore::endBatch()
{
    if (m_inBatch && m_open) {
        QSqlQuery query(m_db);
        if (!exec(query, QStringLiteral("COMMIT"), nullptr)) {
            // Every headline of the batch is lost with it.
            noteFailure(query.lastError());
            query.exec(QStringLiteral("ROLLBACK"));
        }
    }
    m_inBatch = false;
    m_batchBegun = false;
    return std::exchange(m_batchFailure, QString());
}

void ArchiveStore::noteFailure(const QSqlError &error)
{
    if (m_batchBegun && m_batchFailure.isEmpty())
        m_batchFailure = failureStatus(error);
}

QString ArchiveStore::failureStatus(const QSqlError &error)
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

bool ArchiveStore::readState(const QString &title, ReadState *state, QString *errorText)
{
    ReadState result;
    if (!requireOpen(errorText))
        return false;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("select GELESEN, NEWSID from MELDUNGEN where MELDUNG = ?")))
        return queryFailed(query, errorText);
    query.addBindValue(replaceApostrophes(title));
    if (!query.exec())
        return queryFailed(query, errorText);
    if (query.next()) {
        result.found = true;
        result.GELESEN = fieldInt(query, QStringLiteral("GELESEN"));
        result.NEWSID = fieldInt(query, QStringLiteral("NEWSID"));
    } else if (query.lastError().isValid()) {
        return queryFailed(query, errorText);
    }
    if (state)
        *state = result;
    return true;
}

bool ArchiveStore::markRead(int newsId, QString *errorText)
{
    if (!requireOpen(errorText))
        return false;
    QSqlQuery query(m_db);
    return exec(query, QStringLiteral("update MELDUNGEN set GELESEN = '1' where NEWSID = %1").arg(newsId), errorText);
}

bool ArchiveStore::listAll(const std::function<void(const ArchiveRow &)> &row, QString *errorText)
{
    if (!requireOpen(errorText))
        return false;
    QSqlQuery query(m_db);
    if (!exec(query, QString::fromLatin1(ListAllStatement), errorText))
        return false;
    while (query.next()) {
        ArchiveRow item;
        item.DATUM = fieldText(query, QStringLiteral("DATUM"));
        item.MELDUNG = fieldText(query, QStringLiteral("MELDUNG"));
        item.GELESEN = fieldText(query, QStringLiteral("GELESEN"));
        item.LINK = fieldText(query, QStringLiteral("LINK"));
        item.TYP = fieldText(query, QStringLiteral("TYP"));
        item.NEWSID = fieldText(query, QStringLiteral("NEWSID"));
        if (row)
            row(item);
    }
    if (query.lastError().isValid())
        return queryFailed(query, errorText);
    return true;
}

bool ArchiveStore::readAllRows(RowSink &sink, QString *errorText)
{
    if (!requireOpen(errorText))
        return false;
    sqlite3 *db = nativeHandle(m_db);
    if (!db)
        return fail(QStringLiteral("Das Archiv kann mit diesem Datenbanktreiber nicht gelesen werden."), errorText);

    const auto sqliteFailed = [&]() {
        return fail(QStringLiteral("Das Archiv konnte nicht gelesen werden: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))),
                    errorText);
    };
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, ListAllStatement, int(sizeof(ListAllStatement)), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return sqliteFailed();
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(raw, &sqlite3_finalize);

    // Text first, then its length (the order SQLite asks for); null gives "".
    const auto text = [&statement](int column) {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), column));
        return data ? QByteArrayView(data, sqlite3_column_bytes(statement.get(), column)) : QByteArrayView("", 0);
    };
    RawRow row;
    for (;;) {
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW)
            return sqliteFailed();
        row.DATUM = text(0);
        row.MELDUNG = text(1);
        row.GELESEN = text(2);
        row.LINK = text(3);
        row.TYP = text(4);
        row.NEWSID = sqlite3_column_int64(statement.get(), 5);
        sink.row(row);
    }
}

} // namespace kivo
