// The archive on a PostgreSQL server that several tickers share: the
// connection, the schema and the storing of headlines.
#include "archiveserver.h"
#include "archivestore.h"
#include "archivesqlite.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// The headlines come as one JSON array of {t, l, y} in the refresh's order.
// Titles already stored, and a title's later repeats in the list, are left
// out; the others get the ids after the highest, in their order. The table's
// lock (taken before) keeps other tickers from storing meanwhile; the unique
// index would refuse a title twice all the same.
const char InsertStatement[] =
    "with given as (select e.j ->> 't' as t, e.j ->> 'l' as l, e.j ->> 'y' as y, e.n "
    "               from json_array_elements(cast(? as json)) with ordinality as e(j, n)), "
    "     firsts as (select distinct on (t) t, l, y, n from given order by t, n), "
    "     fresh as (select f.t, f.l, f.y, f.n from firsts f "
    "               where not exists (select 1 from MELDUNGEN m where md5(m.MELDUNG) = md5(f.t) and m.MELDUNG = f.t)), "
    "     stored as (insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
    "                select (select coalesce(max(NEWSID), 0) from MELDUNGEN) + row_number() over (order by n), "
    "                       t, l, '0', y, cast(? as date) from fresh order by n "
    "                returning 1) "
    "select count(*) from stored";

// A text PostgreSQL can hold: it knows no NUL character.
QString storable(const QString &text)
{
    if (!text.contains(QChar(0)))
        return text;
    QString copy = text;
    return copy.remove(QChar(0));
}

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
    if (m_waiting.isEmpty())
        return 0;
    QJsonArray rows;
    for (const Waiting &item : std::as_const(m_waiting))
        rows.append(QJsonObject{{QStringLiteral("t"), item.title},
                                {QStringLiteral("l"), item.link},
                                {QStringLiteral("y"), item.type}});
    m_waiting.clear();
    const QString day = m_inBatch && !m_batchDay.isEmpty() ? QString::fromUtf8(m_batchDay)
                                                            : QDate::currentDate().toString(Qt::ISODate);

    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const auto failed = [&](const QSqlError &failure) {
        *error = failure;
        query.finish();
        if (m_db.isOpen())
            m_db.rollback();
        return -1;
    };
    if (!m_db.transaction())
        return failed(m_db.lastError());
    // Share row exclusive: one writer of headlines at a time, while readers
    // and read marks of other tickers wait only for this statement.
    if (!query.exec(QStringLiteral("lock table MELDUNGEN in share row exclusive mode")))
        return failed(query.lastError());
    if (!query.prepare(QString::fromLatin1(InsertStatement)))
        return failed(query.lastError());
    query.addBindValue(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
    query.addBindValue(day);
    if (!query.exec() || !query.next())
        return failed(query.lastError());
    const int stored = query.value(0).toInt();
    query.finish();
    if (!m_db.commit())
        return failed(m_db.lastError());
    return stored;
}

bool ArchiveStore::archiveOnServer(QChar typeLetter, const QString &title, const QString &link)
{
    m_waiting.append(Waiting{typeLetter.isNull() ? QString() : QString(typeLetter), storable(title), storable(link)});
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
