// The server's trigram index for an archive that grew large without it:
// made on a connection of its own while the tickers go on storing.
#include "serverindex.h"

#include "archivebackend.h"
#include "archiveserver.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace kivo::serverindex {

namespace {

// Held by the session that makes the index, so that desktops opening the
// archive together do not make it twice. A number of this program's own.
constexpr qint64 BuildLockKey = 0x4b69766f54726761LL;
// How often a desktop that waits for another one's build looks again.
constexpr int WaitRoundMs = 1000;
// Rounds of drop and build before the build gives up until the next start:
// each round ends with an index that someone else left invalid meanwhile.
constexpr int BuildRounds = 3;

const char StateStatement[]
    = "select indisvalid from pg_index where indexrelid = to_regclass('meldungen_meldung_trgm')";

// The connection of the build, ended and removed with its scope.
class Connection
{
public:
    Connection()
        : m_name(newArchiveConnectionName())
    {
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    QSqlDatabase add() const { return QSqlDatabase::addDatabase(ArchiveSettings::ServerDriver, m_name); }

private:
    const QString m_name;
};

bool stateOf(QSqlQuery &query, State *state)
{
    if (!query.exec(QString::fromLatin1(StateStatement)))
        return false;
    *state = !query.next() ? State::Missing : query.value(0).toBool() ? State::Valid : State::Invalid;
    query.finish();
    return true;
}

// Sleeps up to `ms` in short steps; false when stopped meanwhile.
bool pause(const std::atomic<bool> &stop, int ms)
{
    for (int slept = 0; slept < ms && !stop; slept += 100)
        QThread::msleep(100);
    return !stop;
}

} // namespace

bool need(QSqlDatabase &db, Need *need, QString *refusal)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The index's state, whether the archive is small enough for the schema
    // to make it, whether this user owns the table (as making an index
    // requires) and whether the extension is there or may be added.
    if (!query.prepare(
            QStringLiteral("select (%1), (select count(*) from (select 1 from MELDUNGEN limit ?) as FIRST_ROWS), "
                           "pg_has_role((select relowner from pg_class where oid = to_regclass('meldungen')), "
                           "'USAGE'), "
                           "exists (select 1 from pg_extension where extname = 'pg_trgm') "
                           "or (has_database_privilege(current_database(), 'CREATE') "
                           "and exists (select 1 from pg_available_extensions where name = 'pg_trgm'))")
                .arg(QString::fromLatin1(StateStatement))))
        return false;
    query.addBindValue(SchemaRows + 1);
    if (!query.exec() || !query.next())
        return false;
    const bool missing = query.value(0).isNull();
    const bool valid = !missing && query.value(0).toBool();
    const bool small = query.value(1).toInt() <= SchemaRows;
    const bool owner = query.value(2).toBool();
    const bool extension = query.value(3).toBool();
    query.finish();
    // A small archive without the index was refused it with the schema.
    if (valid || (missing && small)) {
        *need = Need::Nothing;
    } else if (!owner) {
        *need = Need::Refused;
        *refusal = QStringLiteral("Die Tabelle MELDUNGEN gehört einem anderen Benutzer.");
    } else if (!extension) {
        *need = Need::Refused;
        *refusal = QStringLiteral("Die Erweiterung pg_trgm fehlt, und dieser Benutzer darf sie nicht hinzufügen.");
    } else {
        *need = Need::Build;
    }
    return true;
}

bool build(const ArchiveSettings &settings, const std::atomic<bool> &stop, std::atomic<int> &backendPid,
           const std::function<void(int)> &progress, QString *errorText)
{
    ArchiveServer server;
    QString problem;
    if (!ArchiveServer::fromSettings(settings, &server, &problem)) {
        *errorText = problem;
        return false;
    }
    const Connection connection;
    QSqlDatabase db = connection.add();
    server.configure(db);
    const auto failed = [&](const QSqlError &error) {
        backendPid = 0;
        if (stop)
            return false;
        *errorText = maskArchiveSecrets(settings,
                                        QStringLiteral(
                                            "Der Suchindex des Archivs auf %1 konnte nicht angelegt werden: %2")
                                            .arg(server.shown(), error.text().trimmed()));
        return false;
    };
    if (!db.open())
        return failed(db.lastError());
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const auto run = [&](const char *statement) { return query.exec(QString::fromLatin1(statement)); };
    if (!run("set client_min_messages to error") || !run("select pg_backend_pid()") || !query.next())
        return failed(query.lastError());
    backendPid = query.value(0).toInt();
    query.finish();
    progress(-1);
    State state = State::Missing;
    int rounds = 0;
    while (!stop) {
        if (!stateOf(query, &state))
            return failed(query.lastError());
        if (state == State::Valid)
            break;
        if (!query.prepare(QStringLiteral("select pg_try_advisory_lock(?)")))
            return failed(query.lastError());
        query.addBindValue(BuildLockKey);
        if (!query.exec() || !query.next())
            return failed(query.lastError());
        const bool builder = query.value(0).toBool();
        query.finish();
        // Another desktop makes it: this one looks again now and then, and
        // takes over when that one has ended without it.
        if (!builder) {
            if (!pause(stop, WaitRoundMs))
                break;
            continue;
        }
        if (++rounds > BuildRounds) {
            return failed(
                QSqlError(QString(), QStringLiteral("Der Index bleibt ungültig."), QSqlError::StatementError));
        }
        if (!stateOf(query, &state))
            return failed(query.lastError());
        if (state == State::Invalid) {
            // Made by no one any more (a build in progress, an
            // administrator's as well, holds the table's share update
            // exclusive lock): a leftover of an ended build, dropped.
            bool building = false;
            if (!db.transaction())
                return failed(db.lastError());
            if (!run("lock table MELDUNGEN in share update exclusive mode nowait")) {
                building = query.lastError().nativeErrorCode() == QLatin1String("55P03");
                if (!building)
                    return failed(query.lastError());
            }
            db.rollback();
            if (building) {
                run("select pg_advisory_unlock_all()");
                if (!pause(stop, WaitRoundMs))
                    break;
                continue;
            }
            if (!run("drop index concurrently if exists MELDUNGEN_MELDUNG_TRGM"))
                return failed(query.lastError());
        }
        // Neither waits for the tickers' storing nor holds it up.
        if (!run("create extension if not exists pg_trgm")
            || !run("create index concurrently if not exists MELDUNGEN_MELDUNG_TRGM on MELDUNGEN using gin "
                    "(MELDUNG gin_trgm_ops)")) {
            const QSqlError error = query.lastError();
            // What it left invalid goes now, or at the next start.
            if (!stop)
                run("drop index concurrently if exists MELDUNGEN_MELDUNG_TRGM");
            return failed(error);
        }
        run("select pg_advisory_unlock_all()");
    }
    backendPid = 0;
    if (state != State::Valid)
        return false;
    progress(100);
    return true;
}

void cancel(QSqlDatabase &db, int backendPid)
{
    if (backendPid <= 0 || !db.isOpen())
        return;
    QSqlQuery query(db);
    if (query.prepare(QStringLiteral("select pg_cancel_backend(?)"))) {
        query.addBindValue(backendPid);
        query.exec();
    }
}

} // namespace kivo::serverindex
