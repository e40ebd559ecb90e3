#pragma once

// What the tests of the archive on a PostgreSQL server share: a real server
// started on loopback for the test case, a fresh database for every test,
// and a client of its own to look at the table.

#include "archive/archivestore.h"
#include "pgtestserver.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

#include <memory>

namespace serverrig {

using kivo::ArchiveSettings;

inline const QString Password = QStringLiteral("Lese-Zeichen-4711");

struct StoredRow
{
    qint64 id = 0;
    QString title, link, letter;
};

// Another client of the server, as a second desktop or an administrator.
class RawServer
{
public:
    RawServer(const PgTestServer &server, const QString &database)
        : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(server.host());
        db.setPort(server.port());
        db.setUserName(server.user());
        db.setPassword(Password);
        db.setDatabaseName(database);
        m_open = db.open();
    }
    ~RawServer()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            qWarning("%s", qPrintable(query.lastError().text()));
        return !query.lastError().isValid();
    }
    // A statement without values, as it is (the schema, roles, settings).
    bool run(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql))
            qWarning("%s", qPrintable(query.lastError().text()));
        return !query.lastError().isValid();
    }
    QList<QVariantList> rows(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        QList<QVariantList> result;
        if (!query.exec(sql))
            qWarning("%s", qPrintable(query.lastError().text()));
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            result << row;
        }
        return result;
    }
    QList<StoredRow> stored()
    {
        QList<StoredRow> result;
        for (const QVariantList &row :
             rows(QStringLiteral("select NEWSID, MELDUNG, LINK, TYP from MELDUNGEN order by NEWSID")))
            result.append({row[0].toLongLong(), row[1].toString(), row[2].toString(), row[3].toString()});
        return result;
    }

private:
    QString m_name;
    bool m_open = false;
};

// The title of headline i of the list the writer processes share.
// The server for a test case; each test gets a database of its own.
class ServerRig
{
public:
    // In initTestCase: false (with the test skipped) when there is no server.
    bool start()
    {
        if (!PgTestServer::isAvailable()) {
            m_skip = PgTestServer::skipReason();
            return false;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            m_skip = QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");
            return false;
        }
        m_server = std::make_unique<PgTestServer>(Password);
        return m_server->start(&m_error);
    }
    // In init: a fresh database, the server running.
    bool freshDatabase()
    {
        m_database = QStringLiteral("archiv%1").arg(++m_databases);
        if (!m_server->isRunning() && !m_server->restart(&m_error))
            return false;
        return m_server->createDatabase(m_database, &m_error);
    }
    void stopAll() { m_server.reset(); }

    ArchiveSettings settings(const QString &database = QString()) const
    {
        ArchiveSettings result;
        result.driver = ArchiveSettings::ServerDriver;
        result.dataSource = m_server->uri(m_server->user(), database.isEmpty() ? m_database : database);
        result.password = Password;
        return result;
    }
    PgTestServer &server() const { return *m_server; }
    QString database() const { return m_database; }
    QString skipReason() const { return m_skip; }
    QString error() const { return m_error; }
    static QString today() { return QDate::currentDate().toString(Qt::ISODate); }

private:
    std::unique_ptr<PgTestServer> m_server;
    QString m_database;
    int m_databases = 0;
    QString m_skip, m_error;
};

} // namespace serverrig
