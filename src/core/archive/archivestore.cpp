#include "archivestore.h"
#include "archivesqlite.h"

#include "archivecause.h"
#include "archiveserver.h"
#include "platform/apppaths.h"
#include "platform/inifile.h"

#include <QAtomicInt>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace kivo {

using namespace archivesqlite;

namespace {

// Every row, newest first.
const char ListAllStatement[] =
    "select DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc";

// DATUM as the file holds it, an ISO date.
const char ListAllServerStatement[] =
    "select to_char(DATUM, 'YYYY-MM-DD') as DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID from MELDUNGEN "
    "order by DATUM desc, NEWSID desc";

const char MaxIdStatement[] = "select max(NEWSID) from MELDUNGEN";
// Through the index on MELDUNG; stops at the first row with the title.
const char FindTitleStatement[] = "select 1 from MELDUNGEN where MELDUNG = ?";
const char InsertStatement[] =
    "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values (?, ?, ?, '0', ?, ?)";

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

bool ArchiveStore::fail(const QString &text, QString *errorText) const
{
    // Only the driver speaks in these texts, but a password must never reach the user.
    if (errorText)
        *errorText = maskArchiveSecrets(m_settings, text);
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

void ArchiveStore::FinalizeStatement::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

bool ArchiveStore::control(const QString &statement, QSqlError *error)
{
    QSqlQuery query(m_db);
    if (exec(query, statement, nullptr))
        return true;
    if (error)
        *error = query.lastError();
    return false;
}

bool ArchiveStore::prepareArchiving(QSqlError *error)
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

bool ArchiveStore::readNextId(QSqlError *error)
{
    sqlite3_stmt *maxId = m_maxId.get();
    const int rc = sqlite3_step(maxId);
    if (rc == SQLITE_ROW)
        m_nextId = sqlite3_column_int64(maxId, 0) + 1;   // an empty table gives null, read as 0
    else
        *error = statementError(sqlite3_db_handle(maxId), rc);
    sqlite3_reset(maxId);
    return rc == SQLITE_ROW;
}

bool ArchiveStore::storeHeadline(QChar typeLetter, const QString &meldung, const QString &link, bool *inserted,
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
        return true;   // archived already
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

bool ArchiveStore::ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link)
{
    if (!m_open)
        return false;
    const QString meldung = replaceApostrophes(title);
    if (m_onServer)
        return archiveOnServer(typeLetter, meldung, link);

    // Inside a batch the batch's transaction holds the lock. Only one
    // statement writes per headline, and a failed statement takes back only
    // its own changes, so one failed headline leaves the others alone.
    const bool inBatch = m_inBatch;
    QSqlError failure;
    if (!inBatch) {
        if (!control(QStringLiteral("BEGIN IMMEDIATE"), &failure)) {
            noteFailure(failure);
            return false;
        }
        m_nextId = 0;
    }

    bool inserted = false;
    const bool stored = storeHeadline(typeLetter, meldung, link, &inserted, &failure);
    if (!stored) {
        noteFailure(failure);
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
        if (control(QStringLiteral("COMMIT"), &failure)) {
            m_nextId = 0;
            return inserted;
        }
        noteFailure(failure);
    }
    control(QStringLiteral("ROLLBACK"), nullptr);
    m_nextId = 0;
    return false;
}

void ArchiveStore::beginBatch()
{
    if (!m_open || m_inBatch)
        return;
    m_batchBegun = true;
    m_batchFailure.clear();
    if (m_onServer) {
        // Collected and stored a few hundred at a time.
        m_inBatch = true;
        m_batchDay = QDate::currentDate().toString(Qt::ISODate).toUtf8();
        return;
    }
    // Without the lock the headlines commit one by one; only what then fails counts.
    m_inBatch = control(QStringLiteral("BEGIN IMMEDIATE"), nullptr);
    // Read once, with the batch's first headline, inside the transaction.
    m_nextId = 0;
    // One date for the whole batch: asking for the local date reads the
    // time zone each time.
    m_batchDay = QDate::currentDate().toString(Qt::ISODate).toUtf8();
}

QString ArchiveStore::endBatch()
{
    if (m_inBatch && m_open && m_onServer) {
        QSqlError failure;
        if (storeOnServer(&failure) < 0) {
            noteFailure(failure);
            checkServerConnection();
        }
    } else if (m_inBatch && m_open) {
        QSqlError failure;
        if (!control(QStringLiteral("COMMIT"), &failure)) {
            // Every headline of the batch is lost with it.
            noteFailure(failure);
            control(QStringLiteral("ROLLBACK"), nullptr);
        }
    }
    m_inBatch = false;
    m_batchBegun = false;
    m_nextId = 0;
    return std::exchange(m_batchFailure, QString());
}

void ArchiveStore::noteFailure(const QSqlError &error)
{
    if (m_batchBegun && m_batchFailure.isEmpty())
        m_batchFailure = failureStatus(error);
}

QString ArchiveStore::failureStatus(const QSqlError &error) const
{
    if (m_onServer) {
        // SQLSTATE class 08: the connection; 57P: the server shutting down.
        const QString state = error.nativeErrorCode();
        if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")) || state.isEmpty())
            return QStringLiteral("Archiv: Server nicht erreichbar");
        const QString text = maskArchiveSecrets(m_settings, error.databaseText().trimmed());
        return QStringLiteral("Archiv: ") + (text.isEmpty() ? QStringLiteral("Fehler beim Schreiben") : text);
    }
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
    if (!requireOpen(errorText))
        return false;
    const QString meldung = replaceApostrophes(title);
    const auto attempt = [&](QString *failure) {
        ReadState result;
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        // On the server the title is found through its MD5, as it is indexed.
        if (!query.prepare(m_onServer ? QStringLiteral("select GELESEN, NEWSID from MELDUNGEN "
                                                       "where md5(MELDUNG) = md5(?) and MELDUNG = ?")
                                      : QStringLiteral("select GELESEN, NEWSID from MELDUNGEN where MELDUNG = ?")))
            return queryFailed(query, failure);
        query.addBindValue(meldung);
        if (m_onServer)
            query.addBindValue(meldung);
        if (!query.exec())
            return queryFailed(query, failure);
        if (query.next()) {
            result.found = true;
            result.GELESEN = fieldInt(query, QStringLiteral("GELESEN"));
            result.NEWSID = fieldInt(query, QStringLiteral("NEWSID"));
        } else if (query.lastError().isValid()) {
            return queryFailed(query, failure);
        }
        if (state)
            *state = result;
        return true;
    };
    return retried(attempt, QStringLiteral("Der Lesestatus der Meldung konnte nicht aus dem Archiv gelesen werden: %1"),
                   errorText);
}

bool ArchiveStore::markRead(int newsId, QString *errorText)
{
    if (!requireOpen(errorText))
        return false;
    const auto attempt = [&](QString *failure) {
        QSqlQuery query(m_db);
        if (!query.prepare(QStringLiteral("update MELDUNGEN set GELESEN = '1' where NEWSID = ?")))
            return queryFailed(query, failure);
        query.addBindValue(newsId);
        return query.exec() || queryFailed(query, failure);
    };
    return retried(attempt, QStringLiteral("Die Lesemarke konnte nicht im Archiv gespeichert werden: %1"), errorText);
}

bool ArchiveStore::retried(const std::function<bool(QString *)> &attempt, const QString &lead, QString *errorText)
{
    QString failure;
    if (attempt(&failure))
        return true;
    // A server restarted since the last statement: once more on a new connection.
    if (connectionRenewed()) {
        failure.clear();
        if (attempt(&failure))
            return true;
    }
    checkServerConnection();
    if (errorText)
        *errorText = lead.arg(failure);
    return false;
}

bool ArchiveStore::listAll(const std::function<void(const ArchiveRow &)> &row, QString *errorText)
{
    if (!requireOpen(errorText))
        return false;
    QSqlQuery query(m_db);
    if (!exec(query, QString::fromLatin1(m_onServer ? ListAllServerStatement : ListAllStatement), errorText))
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

} // namespace kivo
