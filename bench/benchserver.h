#pragma once

// The archive on a throwaway PostgreSQL server on loopback for the
// benchmarks: started, filled on the server side with the same rows the
// file gets (benchfill.h), and reached by a connection of the benchmark's own
// for fills, counts and clean-ups.

#include "archive/archiveserver.h"
#include "archive/archivestore.h"
#include "benchdata.h"
#include "pgtestserver.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

#include <memory>

namespace benchdata {

inline const QString ServerPassword = QStringLiteral("Bench-Archiv-4711");

// Why the server figures cannot be had on this machine; empty when they can.
inline QString serverSkipReason()
{
    if (!PgTestServer::isAvailable())
        return PgTestServer::skipReason();
    if (!QSqlDatabase::isDriverAvailable(kivo::ArchiveSettings::ServerDriver))
        return QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");
    return QString();
}

// A server started on loopback, or null with the reason in *why.
inline std::unique_ptr<PgTestServer> startServer(QString *why)
{
    *why = serverSkipReason();
    if (!why->isEmpty())
        return nullptr;
    auto server = std::make_unique<PgTestServer>(ServerPassword);
    if (!server->start(why)) {
        *why = QStringLiteral("the PostgreSQL server did not start: ") + *why;
        return nullptr;
    }
    return server;
}

// The archive settings the ticker would have for `database` on the server.
inline kivo::ArchiveSettings serverSettings(const PgTestServer &server, const QString &database)
{
    kivo::ArchiveSettings settings;
    settings.driver = kivo::ArchiveSettings::ServerDriver;
    settings.dataSource = server.uri(server.user(), database);
    settings.password = ServerPassword;
    return settings;
}

// The benchmark's own connection to the archive's database.
class ServerConnection
{
public:
    explicit ServerConnection(const kivo::ArchiveSettings &settings)
        : m_name(QStringLiteral("bench-server-%1").arg(++counter()))
    {
        kivo::ArchiveServer server;
        QString problem;
        if (!kivo::ArchiveServer::fromSettings(settings, &server, &problem)) {
            m_error = problem;
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(kivo::ArchiveSettings::ServerDriver, m_name);
        server.configure(db);
        if (!db.open())
            m_error = db.lastError().text();
        else
            exec(QStringLiteral("set client_min_messages to error"));
    }
    ~ServerConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    bool isOpen() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Runs the statement with its values bound; false with error() set.
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return run(query, sql, values);
    }
    // The first column of the first row as a number; -1 on failure.
    qint64 number(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.setForwardOnly(true);
        if (!run(query, sql, values))
            return -1;
        if (!query.next()) {
            m_error = QStringLiteral("no row: ") + sql;
            return -1;
        }
        return query.value(0).toLongLong();
    }

    // The first column of the first row as text; empty on failure.
    QString text(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.setForwardOnly(true);
        if (!run(query, sql, values) || !query.next())
            return QString();
        return query.value(0).toString();
    }

private:
    static int &counter()
    {
        static int count = 0;
        return count;
    }
    bool run(QSqlQuery &query, const QString &sql, const QVariantList &values)
    {
        // Statements such as VACUUM cannot be prepared on the server.
        if (values.isEmpty()) {
            if (query.exec(sql))
                return true;
            m_error = query.lastError().text();
            return false;
        }
        if (!query.prepare(sql)) {
            m_error = query.lastError().text();
            return false;
        }
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            m_error = query.lastError().text();
            return false;
        }
        return true;
    }

    QString m_name;
    QString m_error;
};

// The word lists of benchdata.h as one text for string_to_array(?, '|').
template<size_t N> QString joinedWords(const char *const (&words)[N])
{
    QStringList list;
    for (const char *word : words)
        list << QString::fromUtf8(word);
    return list.join(QLatin1Char('|'));
}

// Creates the archive's schema through the ticker's own ArchiveStore, then
// fills it on the server in one statement with `rows` headlines as
// fillRows() writes them into the file: ids 1..rows, title(i), link(i), about
// three in ten read, the type letters in turn, dates spread over three
// years. Ends with VACUUM ANALYZE, as the server's autovacuum would after a
// fill this size, so that the planner knows the table.
inline bool fillServerArchive(const kivo::ArchiveSettings &settings, qint64 rows)
{
    kivo::ArchiveStore store;
    store.setSettings(settings);
    QString error;
    if (!store.open(&error)) {
        QTextStream(stderr) << "Archiv auf dem Server nicht geöffnet: " << error << '\n';
        return false;
    }
    store.close();
    if (rows == 0)
        return true;
    ServerConnection db(settings);
    // Array indexes count from 1; (i * 7919) % 10 < 3 marks three in ten read, scattered.
    // Nothing but the numbers and benchdata.h's words is bound into it.
    const bool ok
        = db.isOpen()
          && db.exec(QStringLiteral(
                         "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                         "select i, "
                         "       s[i % 16 + 1] || ' ' || v[(i / 16) % 10 + 1] || ' ' || o[(i / 160) % 12 + 1] "
                         "         || ' (Nr. ' || i || ')', "
                         "       h[i % 6 + 1] || 'meldung-zum-thema-' || (i % 977) || '-' || i || '.html', "
                         "       case when (i::bigint * 7919) % 10 < 3 then '1' else '0' end, "
                         "       substr(cast(? as text), i % 6 + 1, 1), "
                         "       current_date - 3 * 365 + ((i::bigint * 3 * 365) / cast(? as bigint))::int "
                         "from (select string_to_array(cast(? as text), '|') as s, "
                         "             string_to_array(cast(? as text), '|') as v, "
                         "             string_to_array(cast(? as text), '|') as o, "
                         "             string_to_array(cast(? as text), '|') as h) words, "
                         "     generate_series(1, cast(? as integer)) as i"),
                     {QString::fromLatin1(TypeLetters), rows, joinedWords(Subjects), joinedWords(Verbs),
                      joinedWords(Objects), joinedWords(Hosts), rows})
          && db.exec(QStringLiteral("vacuum analyze MELDUNGEN"));
    if (!ok) {
        QTextStream(stderr) << "Füllen auf dem Server fehlgeschlagen: " << db.error() << '\n';
        return false;
    }
    // The rows must be the file's: a few of them compared field by field.
    const QDate first = QDate::currentDate().addDays(-3 * 365);
    for (const qint64 i : {qint64(1), rows / 2 + 1, rows}) {
        const QString expected = QStringList{title(i), link(i), QString(QLatin1Char(TypeLetters[i % 6])),
                                             first.addDays(i * 3 * 365 / rows).toString(Qt::ISODate)}
                                     .join(QLatin1Char('\t'));
        const QString stored = db.text(QStringLiteral(
                                           "select MELDUNG || E'\\t' || LINK || E'\\t' || TYP || E'\\t' "
                                           "|| to_char(DATUM, 'YYYY-MM-DD') from MELDUNGEN where NEWSID = ?"),
                                       {i});
        if (stored != expected) {
            QTextStream(stderr) << "Zeile " << i << " auf dem Server: „" << stored << "“, erwartet „" << expected
                                << "“ " << db.error() << '\n';
            return false;
        }
    }
    return true;
}

} // namespace benchdata
