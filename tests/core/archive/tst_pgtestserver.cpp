// The PostgreSQL server the archive tests run against: a real server of the
// installed PostgreSQL, reached through Qt's QPSQL driver over TCP on loopback.

#include "pgtestserver.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

// The password holds a non-ASCII letter, so each login that succeeds also shows that it reaches
// the server unharmed. The tests also search error texts for it.
const QString kPassword = QStringLiteral("Sch\u00f6n-geheim-7319");

// One named QPSQL connection, removed again when it goes out of scope.
class Connection
{
public:
    // Connects at once and does not throw. A refused login is kept in m_open and m_error, so
    // callers check isOpen() before they use db(). The random name keeps two connections apart,
    // since addDatabase() replaces one that has the same name.
    Connection(const PgTestServer &server, const QString &user, const QString &password, const QString &database)
        : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(server.host());
        db.setPort(server.port());
        db.setUserName(user);
        db.setPassword(password);
        db.setDatabaseName(database);
        // Bounds the wait for a server that does not answer, so a refusal test fails soon instead
        // of hanging.
        db.setConnectOptions(QStringLiteral("connect_timeout=2"));
        m_open = db.open();
        m_error = db.lastError().text();
    }
    ~Connection()
    {
        // The argument false keeps database() from opening the connection again. The handle is a
        // temporary that is gone after this statement, because removeDatabase() needs every handle
        // and query of the connection to be gone first.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would share the name, and the first destructor to run would remove the connection
    // under the other.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    // A query made from this handle must be declared after the Connection, so that it is destroyed
    // before it.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

} // namespace

// The slots run in the order declared and share one server, so tables and databases made by one
// test are still there for the next.
class TestPgTestServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storesAndReadsBoundValues();
    void refusesBadCredentials_data();
    void refusesBadCredentials();
    void createsFurtherDatabases();
    void stopRefusesAndRestartKeepsData();
    void cleanupTestCase();

private:
    // Made in initTestCase() and still null if that was skipped.
    std::unique_ptr<PgTestServer> m_server;
};

// A QSKIP here skips all tests of the class, so a machine without PostgreSQL or the Qt driver
// reports a skip and not a failure.
void TestPgTestServer::initTestCase()
{
    if (!PgTestServer::isAvailable())
        QSKIP(qPrintable(PgTestServer::skipReason()));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");

    m_server = std::make_unique<PgTestServer>(kPassword);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    QVERIFY(m_server->isRunning());
    QVERIFY(m_server->port() > 0);
    QVERIFY(PgTestServer::isProcessRunning(m_server->serverPid()));
    // The URI names role, host, port and database but not the password.
    QCOMPARE(m_server->uri(QStringLiteral("kivo"), QStringLiteral("kivovorlix")),
             QStringLiteral("postgresql://kivo@127.0.0.1:%1/kivovorlix").arg(m_server->port()));
}

void TestPgTestServer::storesAndReadsBoundValues()
{
    Connection conn(*m_server, m_server->user(), kPassword, m_server->database());
    QVERIFY2(conn.isOpen(), qPrintable(conn.error()));

    QSqlQuery query(conn.db());
    QVERIFY2(query.exec(QStringLiteral("CREATE TABLE headline (id serial PRIMARY KEY, title text NOT NULL, "
                                       "link text, seen timestamptz NOT NULL)")),
             qPrintable(query.lastError().text()));

    // Pasted into the SQL text, this title would end the string literal and drop the table. Bound
    // as a value it must come back letter for letter.
    const QString title = QStringLiteral("Stra\u00dfenbahn f\u00e4hrt wieder; '); DROP TABLE headline; --");
    const QString link = QStringLiteral("https://www.heise.de/news/ticker-\u00e4\u00f6\u00fc.html");
    // A timestamptz may come back in another time zone, so the value read is turned to UTC before
    // it is compared with this one.
    const QDateTime seen(QDate(2024, 3, 9), QTime(7, 45, 12), Qt::UTC);
    QVERIFY(query.prepare(QStringLiteral("INSERT INTO headline (title, link, seen) VALUES (?, ?, ?)")));
    query.addBindValue(title);
    query.addBindValue(link);
    query.addBindValue(seen);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));

    QVERIFY(query.prepare(QStringLiteral("SELECT title, link, seen FROM headline WHERE link = ?")));
    query.addBindValue(link);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), title);
    QCOMPARE(query.value(1).toString(), link);
    QCOMPARE(query.value(2).toDateTime().toUTC(), seen);
    QVERIFY(!query.next());
}

void TestPgTestServer::refusesBadCredentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    QTest::newRow("wrong password") << QStringLiteral("kivo") << QStringLiteral("Falsch-geraten-4711");
    // Without a password only a server that trusts TCP would let one in.
    QTest::newRow("no password") << QStringLiteral("kivo") << QString();
    // The right password under a role that does not exist must not let anyone in.
    QTest::newRow("unknown role") << QStringLiteral("niemand") << kPassword;
    QTest::newRow("superuser") << QStringLiteral("postgres") << kPassword;
}

void TestPgTestServer::refusesBadCredentials()
{
    QFETCH(QString, user);
    QFETCH(QString, password);

    // The database is one that exists, so the refusal comes from the credentials and not from a
    // missing database.
    Connection conn(*m_server, user, password, m_server->database());
    QVERIFY(!conn.isOpen());
    qInfo().noquote() << "refused with:" << conn.error();
    QVERIFY(!conn.error().isEmpty());
    QVERIFY(!conn.error().contains(kPassword));
    // Every string contains the empty one, so this check makes sense only for rows that give a
    // password.
    if (!password.isEmpty())
        QVERIFY(!conn.error().contains(password));
}

void TestPgTestServer::createsFurtherDatabases()
{
    const QString name = QStringLiteral("kivo_zweite");
    {
        // The connection must fail before createDatabase() is called. Otherwise the success
        // further down would not show that the call made the database.
        Connection before(*m_server, m_server->user(), kPassword, name);
        QVERIFY(!before.isOpen());
    }
    QString error;
    QVERIFY2(m_server->createDatabase(name, &error), qPrintable(error));

    Connection conn(*m_server, m_server->user(), kPassword, name);
    QVERIFY2(conn.isOpen(), qPrintable(conn.error()));
    QSqlQuery query(conn.db());
    // The server itself is asked where the session landed and under which role.
    QVERIFY(query.exec(QStringLiteral("SELECT current_database(), current_user")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), name);
    QCOMPARE(query.value(1).toString(), m_server->user());
}

void TestPgTestServer::stopRefusesAndRestartKeepsData()
{
    {
        // The block closes this connection before stop() is called, so the test holds no session
        // while the server shuts down.
        Connection conn(*m_server, m_server->user(), kPassword, m_server->database());
        QVERIFY2(conn.isOpen(), qPrintable(conn.error()));
        QSqlQuery query(conn.db());
        QVERIFY2(query.exec(QStringLiteral("CREATE TABLE feed (url text PRIMARY KEY)")),
                 qPrintable(query.lastError().text()));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO feed (url) VALUES (?)")));
        query.addBindValue(QStringLiteral("https://www.tagesschau.de/xml/rss2"));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }

    // Both are read while the server runs, to be compared with what it reports after the restart.
    const qint64 pid = m_server->serverPid();
    const quint16 port = m_server->port();
    QVERIFY(pid > 0);
    m_server->stop();
    QVERIFY(!m_server->isRunning());
    // The process may need a moment to vanish, so this polls for up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!PgTestServer::isProcessRunning(pid), 5000);
    {
        Connection conn(*m_server, m_server->user(), kPassword, m_server->database());
        QVERIFY(!conn.isOpen());
        qInfo().noquote() << "stopped server:" << conn.error();
    }

    QString error;
    QVERIFY2(m_server->restart(&error), qPrintable(error));
    // The port must stay the same, so that addresses handed out earlier still hold, while the new
    // pid shows that another process serves it.
    QCOMPARE(m_server->port(), port);
    QVERIFY(m_server->serverPid() != pid);

    Connection conn(*m_server, m_server->user(), kPassword, m_server->database());
    QVERIFY2(conn.isOpen(), qPrintable(conn.error()));
    QSqlQuery query(conn.db());
    QVERIFY2(query.exec(QStringLiteral("SELECT url FROM feed")), qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("https://www.tagesschau.de/xml/rss2"));
    QVERIFY(!query.next());
}

void TestPgTestServer::cleanupTestCase()
{
    // Cleanup runs even after a skip in initTestCase(), when no server was made.
    if (!m_server)
        return;
    const qint64 pid = m_server->serverPid();
    // With no valid pid the path under /proc would not exist either, and the check below would
    // pass without showing anything.
    QVERIFY(pid > 0);
    // The pid had to be read before this. A zombie keeps its entry under /proc until it is reaped,
    // so a missing entry shows that the process is gone for good.
    m_server.reset();
    // The destructor must not leave the server behind, not even as a zombie.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)), 5000);
}

QTEST_GUILESS_MAIN(TestPgTestServer)
#include "tst_pgtestserver.moc"
