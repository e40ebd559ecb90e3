// The archive on a PostgreSQL server that several tickers share: the
// connection, the schema and the storing of headlines.
#include "archiveserver.h"
#include "archivestore.h"
#include "archivesqlite.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kivo {

using archivesqlite::nextConnectionName;

namespace {

constexpr int ServerSchemaVersion = 1;
// Taken while the schema is built, so that tickers starting together do not
// build it twice. An arbitrary number of this program's own.
constexpr qint64 SchemaLockKey = 0x4b69766f566f726cLL;
// Headlines stored per statement: a refresh's run on the window's thread
// waits for one statement at a time.
constexpr int StoredPerStatement = 500;

// The table, its unique title and its order. A title is unique through its
// MD5: an index on the text itself refuses titles of more than about 2,700
// bytes, and a thousand characters of Chinese are 3,000.
const char *const SchemaStatements[] = {
    "create table if not exists MELDUNGEN (NEWSID integer primary key, MELDUNG text not null, LINK text, "
    "GELESEN text not null default '0', TYP text, DATUM date)",
    "create unique index if not exists MELDUNGEN_MELDUNG on MELDUNGEN (md5(MELDUNG))",
    "create index if not exists MELDUNGEN_DATUM on MELDUNGEN (DATUM desc, NEWSID desc)",
};

} // namespace

QString ArchiveStore::findServerProblem(const ArchiveSettings &settings, bool *checked)
{
    if (checked)
        *checked = true;
    ArchiveServer server;
    QString problem;
    if (!ArchiveServer::fromSettings(settings, &server, &problem))
        return problem;
    if (!QSqlDatabase::isDriverAvailable(ArchiveSettings::ServerDriver)) {
        if (checked)
            *checked = false;
        return QString();
    }
    const QString connection = nextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(ArchiveSettings::ServerDriver, connection);
        server.configure(db);
        if (!db.open()) {
            const QSqlError error = db.lastError();
            problem = error.isValid() ? error.text()
                                      : QStringLiteral("Der Server %1 hat nicht geantwortet.").arg(server.shown());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return maskArchiveSecrets(settings, problem);
}

bool ArchiveStore::openServer(QString *errorText)
{
    ArchiveServer server;
    QString problem;
    if (!ArchiveServer::fromSettings(m_settings, &server, &problem))
        return fail(problem, errorText);
    m_db = QSqlDatabase::addDatabase(ArchiveSettings::ServerDriver, m_connectionName);
    server.configure(m_db);
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        return fail(error.isValid() ? error.text()
                                    : QStringLiteral("Der Server %1 hat nicht geantwortet.").arg(server.shown()),
                    errorText);
    }
    m_onServer = true;
    return prepareServerSchema(errorText);
}

bool ArchiveStore::prepareServerSchema(QString *errorText)
{
    QSqlQuery query(m_db);
    const auto run = [&](const QString &statement) { return exec(query, statement, errorText); };
    // The server's notes ("already exists, skipping") and warnings are for
    // its log, not for the ticker's output.
    if (!run(QStringLiteral("set client_min_messages to error")))
        return false;
    if (!m_db.transaction())
        return queryFailed(query, errorText);
    const auto build = [&]() -> bool {
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("select pg_advisory_xact_lock(?)")))
            return queryFailed(query, errorText);
        query.addBindValue(SchemaLockKey);
        if (!query.exec())
            return queryFailed(query, errorText);
        if (!run(QStringLiteral("create table if not exists KIVOVORLIX_SCHEMA (VERSION integer not null)"))
            || !run(QStringLiteral("select max(VERSION) from KIVOVORLIX_SCHEMA")) || !query.next())
            return queryFailed(query, errorText);
        const bool recorded = !query.value(0).isNull();
        const int version = query.value(0).toInt();
        query.finish();
        if (version > ServerSchemaVersion)
            return fail(QStringLiteral("Das Archiv auf %1 stammt aus einer neueren Programmversion (Schema %2) "
                                       "und kann nicht geöffnet werden.")
                            .arg(archiveShownName(m_settings))
                            .arg(version),
                        errorText);
        // Later versions migrate from `version` here.
        for (const char *statement : SchemaStatements) {
            if (!run(QString::fromLatin1(statement)))
                return false;
        }
        if (!recorded) {
            if (!query.prepare(QStringLiteral("insert into KIVOVORLIX_SCHEMA (VERSION) values (?)")))
                return queryFailed(query, errorText);
            query.addBindValue(ServerSchemaVersion);
            if (!query.exec())
                return queryFailed(query, errorText);
        }
        return true;
    };
    if (build() && m_db.commit())
        return true;
    if (errorText && errorText->isEmpty())
        fail(m_db.lastError().text(), errorText);
    m_db.rollback();
    return false;
}

int ArchiveStore::storeOnServer(QSqlError *error)
{
    const QString day = m_inBatch && !m_batchDay.isEmpty() ? QString::fromUtf8(m_batchDay)
                                                            : QDate::currentDate().toString(Qt::ISODate);
    QList<ArchiveServer::Row> rows;
    rows.reserve(m_waiting.size());
    // As in the file, a headline without link or letter stores empty texts.
    const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
    for (const Waiting &item : std::as_const(m_waiting))
        rows.append({item.title, text(item.link), text(item.type), QStringLiteral("0"), day});
    m_waiting.clear();
    const qint64 stored = ArchiveServer::storeRows(m_db, rows, error);
    // The transaction was rolled back: the rows go once more on a new connection.
    if (stored < 0 && connectionRenewed())
        return int(ArchiveServer::storeRows(m_db, rows, error));
    return int(stored);
}

bool ArchiveStore::archiveOnServer(QChar typeLetter, const QString &title, const QString &link)
{
    m_waiting.append(Waiting{typeLetter.isNull() ? QString() : QString(typeLetter), title, link});
    if (m_inBatch && m_waiting.size() < StoredPerStatement)
        return false;   // stored with the rest of the batch
    QSqlError failure;
    const int stored = storeOnServer(&failure);
    if (stored < 0) {
        noteFailure(failure);
        checkServerConnection();
    }
    return !m_inBatch && stored > 0;
}

bool ArchiveStore::connectionRenewed()
{
    if (!m_open || !m_onServer)
        return false;
    if (m_db.isOpen()) {
        QSqlQuery probe(m_db);
        if (probe.exec(QStringLiteral("select 1")))
            return false;
    }
    m_db.close();
    if (m_db.open()) {
        QSqlQuery quiet(m_db);
        if (quiet.exec(QStringLiteral("set client_min_messages to error")))
            return true;
    }
    // Not there (yet): checkServerConnection() closes the store.
    return false;
}

void ArchiveStore::checkServerConnection()
{
    if (!m_open || !m_onServer)
        return;
    // The driver closes a connection it found broken.
    if (m_db.isOpen()) {
        QSqlQuery probe(m_db);
        if (probe.exec(QStringLiteral("select 1")))
            return;
    }
    // Gone (a restart, the network): the headlines waiting go with it; the
    // next refresh or window that needs the archive connects again.
    close();
}

} // namespace kivo
