// The archive on a PostgreSQL server that several tickers share: the
// connection, the schema and the storing of headlines.
#include "serverarchive.h"
#include "archiveserver.h"
#include "searchindex.h"
#include "serverindex.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kivo {

namespace {

constexpr int ServerSchemaVersion = 1;
// Taken while the schema is built, so that tickers starting together do not
// build it twice. An arbitrary number of this program's own.
constexpr qint64 SchemaLockKey = 0x4b69766f566f726cLL;
// The trigram index is made with the schema up to this many rows; its
// making locks the table against the other tickers' writes meanwhile. A
// larger archive gets it from a build beside the tickers' storing.
constexpr int TrigramIndexRows = serverindex::SchemaRows;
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

// Every row, newest first; DATUM as the file holds it, an ISO date.
const char ListAllStatement[]
    = "select to_char(DATUM, 'YYYY-MM-DD') as DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID from MELDUNGEN "
      "order by DATUM desc, NEWSID desc";

} // namespace

ServerArchive::ServerArchive(const ArchiveSettings &settings, const QString &connectionName)
    : ArchiveBackend(settings, connectionName)
{
}

QString ServerArchive::findProblem(const ArchiveSettings &settings, bool *checked)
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
    const QString connection = newArchiveConnectionName();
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

bool ServerArchive::open(QString *errorText, ArchiveStore::FileCheck)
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
    if (!prepareSchema(errorText))
        return false;
    prepareIndexBuild();
    return true;
}

void ServerArchive::prepareIndexBuild()
{
    serverindex::Need need = serverindex::Need::Nothing;
    QString refusal;
    if (!serverindex::need(m_db, &need, &refusal))
        return; // the search does without, as it does while the index is made
    if (need == serverindex::Need::Refused) {
        qInfo("Suchindex auf dem Server nicht angelegt: %s", qPrintable(refusal));
        return;
    }
    if (need != serverindex::Need::Build)
        return;
    const ArchiveSettings settings = m_settings;
    std::atomic<int> &backend = m_indexBackend;
    m_indexBuilder = std::make_unique<SearchIndexBuilder>([settings, &backend](const std::atomic<bool> &stop, int,
                                                                               const std::function<void(int)> &progress,
                                                                               QString *errorText) {
        return serverindex::build(settings, stop, backend, progress, errorText);
    });
    // A ticker ended during the build does not wait for it: the server
    // cancels it, and the next start makes the index anew.
    m_indexBuilder->setInterrupt([this] { serverindex::cancel(m_db, m_indexBackend); });
}

void ServerArchive::addTrigramIndex()
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const auto run = [&](const QString &statement) { return exec(query, statement, nullptr); };
    if (!run(QStringLiteral("select count(*) from pg_class where relname = 'meldungen_meldung_trgm'")) || !query.next()
        || query.value(0).toInt() > 0)
        return;
    query.finish();
    // An archive that has grown large without the index keeps going without
    // it: making it would hold up every ticker's archiving for as long.
    if (!run(QStringLiteral("select count(*) from (select 1 from MELDUNGEN limit %1) as FIRST_ROWS")
                 .arg(TrigramIndexRows + 1))
        || !query.next() || query.value(0).toInt() > TrigramIndexRows)
        return;
    query.finish();
    // A server where the user may not add the extension goes without; its
    // refusal takes back only what followed the savepoint.
    if (!run(QStringLiteral("savepoint TRIGRAMME")))
        return;
    if (run(QStringLiteral("create extension if not exists pg_trgm"))
        && run(QStringLiteral("create index if not exists MELDUNGEN_MELDUNG_TRGM on MELDUNGEN using gin "
                              "(MELDUNG gin_trgm_ops)"))) {
        run(QStringLiteral("release savepoint TRIGRAMME"));
        return;
    }
    qInfo("Suchindex auf dem Server nicht angelegt: %s",
          qPrintable(maskArchiveSecrets(m_settings, query.lastError().text())));
    run(QStringLiteral("rollback to savepoint TRIGRAMME"));
}

bool ServerArchive::prepareSchema(QString *errorText)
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
        // Later versions migrate from `version` here. A schema that is all
        // there is left alone: even "if not exists", an index statement
        // locks the table, and waiting for the making of the trigram index
        // while holding that lock would deadlock with it.
        if (!run(QStringLiteral("select count(*) from pg_class where relname in ('meldungen', 'meldungen_meldung', "
                                "'meldungen_datum')"))
            || !query.next())
            return queryFailed(query, errorText);
        const bool complete = query.value(0).toInt() == 3;
        query.finish();
        for (const char *statement : SchemaStatements) {
            if (!complete && !run(QString::fromLatin1(statement)))
                return false;
        }
        addTrigramIndex();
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

int ServerArchive::storeWaiting(QSqlError *error)
{
    const QString day = m_inBatch && !m_batchDay.isEmpty() ? m_batchDay : QDate::currentDate().toString(Qt::ISODate);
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

bool ServerArchive::archiveHeadline(QChar typeLetter, const QString &meldung, const QString &link, QString *failure)
{
    m_waiting.append(Waiting{typeLetter.isNull() ? QString() : QString(typeLetter), meldung, link});
    if (m_inBatch && m_waiting.size() < StoredPerStatement)
        return false; // stored with the rest of the batch
    QSqlError error;
    const int stored = storeWaiting(&error);
    if (stored < 0) {
        *failure = failureStatus(error);
        checkConnection();
    }
    return !m_inBatch && stored > 0;
}

void ServerArchive::beginBatch()
{
    // Collected and stored a few hundred at a time.
    m_inBatch = true;
    m_batchDay = QDate::currentDate().toString(Qt::ISODate);
}

void ServerArchive::endBatch(QString *failure)
{
    if (m_inBatch) {
        QSqlError error;
        if (storeWaiting(&error) < 0) {
            *failure = failureStatus(error);
            checkConnection();
        }
    }
    m_inBatch = false;
}

qint64 ServerArchive::copyRows(const QList<CopiedRow> &rows, QString *errorText)
{
    QSqlError error;
    const qint64 copied = ArchiveServer::storeRows(m_db, rows, &error);
    if (copied < 0) {
        fail(error.text(), errorText);
        checkConnection();
    }
    return copied;
}

QString ServerArchive::failureStatus(const QSqlError &error) const
{
    // SQLSTATE class 08: the connection; 57P: the server shutting down.
    const QString state = error.nativeErrorCode();
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")) || state.isEmpty())
        return QStringLiteral("Archiv: Server nicht erreichbar");
    const QString text = maskArchiveSecrets(m_settings, error.databaseText().trimmed());
    return QStringLiteral("Archiv: ") + (text.isEmpty() ? QStringLiteral("Fehler beim Schreiben") : text);
}

bool ServerArchive::prepareReadState(QSqlQuery &query, const QString &meldung)
{
    // The title is found through its MD5, as it is indexed.
    if (!query.prepare(
            QStringLiteral("select GELESEN, NEWSID from MELDUNGEN where md5(MELDUNG) = md5(?) and MELDUNG = ?")))
        return false;
    query.addBindValue(meldung);
    query.addBindValue(meldung);
    return true;
}

QString ServerArchive::listAllStatement() const
{
    return QString::fromLatin1(ListAllStatement);
}

bool ServerArchive::retried(const std::function<bool(QString *)> &attempt, const QString &lead, QString *errorText)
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
    checkConnection();
    if (errorText)
        *errorText = lead.arg(failure);
    return false;
}

bool ServerArchive::connectionRenewed()
{
    if (m_lost)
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
    // Not there (yet): checkConnection() finds it lost.
    return false;
}

void ServerArchive::checkConnection()
{
    if (m_lost)
        return;
    // The driver closes a connection it found broken.
    if (m_db.isOpen()) {
        QSqlQuery probe(m_db);
        if (probe.exec(QStringLiteral("select 1")))
            return;
    }
    // Gone (a restart, the network): the headlines waiting go with it; the
    // store closes, and the next refresh or window that needs the archive
    // connects again.
    m_waiting.clear();
    m_lost = true;
}

} // namespace kivo
