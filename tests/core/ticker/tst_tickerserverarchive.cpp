// Tickers whose archive is a PostgreSQL server (a real one, started on
// loopback): two of them refreshing the same feeds into it, a server that is
// not there at the start, and one that goes away while the ticker runs.

#include "archive/archivestore.h"
#include "feeds/headlinegrid.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"

#include "../archive/archiveserverrig.h"
#include "feedfixtures.h"
#include "pgtestserver.h"
#include "testhttpserver.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kivo;

namespace {

using serverrig::Password;

// One ticker with a data folder of its own.
struct Desk
{
    // Members are destroyed in reverse order: the ticker first, then the model it was built on,
    // and the folder with its files last.
    QTemporaryDir home;
    HeadlineGridModel headlines;
    std::unique_ptr<Ticker> ticker;
};

} // namespace

// One PostgreSQL server serves the whole run, while init gives a test function, or a data row of
// one, a new database and a new feed server. Desks are local to the tests, so their tickers are
// gone before cleanup removes the feed server. What the archive holds is checked through rows,
// past the tickers' own connections.
class TestTickerServerArchive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void twoTickersShareOneArchive();
    void serverMissingAtStartIsTriedWithEachRefresh();
    void serverLostWhileRunningKeepsTheList();
    void firstActionAfterARestartSucceeds_data();
    void firstActionAfterARestartSucceeds();
    void readMarkWhileTheServerIsDownIsStoredWhenItIsBack();
    void serverRefusalComesAfterAGermanLead();

private:
    // Serves `count` headlines per source, numbered from `first`.
    void serveFeeds(int first, int count);
    std::unique_ptr<Desk> desk();
    // A desk whose archive is open and holds the first refresh's headlines.
    std::unique_ptr<Desk> archivingDesk();
    bool refresh(Desk &desk);
    QList<QVariantList> rows(const QString &sql);

    std::unique_ptr<PgTestServer> m_server;
    std::unique_ptr<TestHttpServer> m_feeds;
    QString m_database;
    int m_databases = 0;
};

void TestTickerServerArchive::initTestCase()
{
    // A skip in initTestCase skips the test functions as well, so they can rely on m_server being
    // set.
    if (!PgTestServer::isAvailable())
        QSKIP(qPrintable(PgTestServer::skipReason()));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");
    OnlineCheck::setOverride([] { return true; });
    m_server = std::make_unique<PgTestServer>(Password);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

void TestTickerServerArchive::init()
{
    m_database = QStringLiteral("ticker%1").arg(++m_databases);
    QString error;
    // A test that failed between stop and restart leaves the server down for the next one.
    if (!m_server->isRunning())
        QVERIFY2(m_server->restart(&error), qPrintable(error));
    QVERIFY2(m_server->createDatabase(m_database, &error), qPrintable(error));
    m_feeds = std::make_unique<TestHttpServer>();
    serveFeeds(1, 2);
}

void TestTickerServerArchive::cleanup()
{
    m_feeds.reset();
}

void TestTickerServerArchive::cleanupTestCase()
{
    m_server.reset();
}

// Replaces the feeds of all sources. serveFeeds(5, 2) gives each source the items Meldung 5 and
// Meldung 6 after its title, 12 with six sources; numbers not served before are new headlines to
// the archive.
void TestTickerServerArchive::serveFeeds(int first, int count)
{
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        QList<fixtures::Item> items;
        for (int i = first; i < first + count; ++i)
            items.append({QStringLiteral("%1 Meldung %2").arg(info.title).arg(i),
                          QStringLiteral("http://www.heise.de/%1/%2").arg(info.subscriptionKey).arg(i)});
        m_feeds->setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                     : fixtures::rdf(items, source == nsGolem));
    }
}

std::unique_ptr<Desk> TestTickerServerArchive::desk()
{
    auto result = std::make_unique<Desk>();
    // Each ticker reads the setup.ini of its own data folder when it loads it.
    qputenv("KIVOVORLIX_HOME", result->home.path().toUtf8());
    QDir().mkpath(result->home.filePath(QStringLiteral("data")));
    QFile file(Ticker::settingsPath());
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    const QByteArray host = m_feeds->hostPort().toUtf8();
    // Desks made in one test share m_database, and so the archive, though each has its own folder.
    file.write("[HOSTS]\nHeiseHost=" + host + "\nGolemHost=" + host + "\nPcweltHost=" + host + "\nCbaseHost=" + host
               + "\n[ARCHIVE]\nDriver=QPSQL\nData Source=" + m_server->uri(m_server->user(), m_database).toUtf8()
               + "\nPassword=" + Password.toUtf8() + "\n[SETUP]\nmirc=0\n");
    // Closed by hand: the file object lives on to the end of the function, and LoadSettings has to
    // find the text written out.
    file.close();
    result->ticker = std::make_unique<Ticker>(result->headlines);
    // Loaded here, while the variable still points at this folder; the next desk() call moves it
    // on.
    result->ticker->LoadSettings();
    return result;
}

// False if the refresh did not start or did not end within 30 seconds. wait looks for a signal
// that comes after RefreshNews has returned.
bool TestTickerServerArchive::refresh(Desk &desk)
{
    QSignalSpy finished(desk.ticker.get(), &Ticker::refreshFinished);
    return desk.ticker->refresh().RefreshNews() && finished.wait(30000);
}

// Opens a connection of its own for the one query, so it sees what the tickers have committed and
// not their open transactions.
QList<QVariantList> TestTickerServerArchive::rows(const QString &sql)
{
    serverrig::RawServer raw(*m_server, m_database);
    return raw.rows(sql);
}

void TestTickerServerArchive::twoTickersShareOneArchive()
{
    const std::unique_ptr<Desk> work = desk();
    const std::unique_ptr<Desk> home = desk();
    QVERIFY(work && home);
    for (Desk *one : {work.get(), home.get()}) {
        QSignalSpy opened(one->ticker.get(), &Ticker::archiveOpened);
        one->ticker->openArchive({});
        // The signal may have come within openArchive already; then there is nothing left to wait
        // for.
        QVERIFY(opened.count() == 1 || opened.wait(10000));
        QVERIFY(one->ticker->DbConnected());
    }

    // Both refresh at once.
    QSignalSpy workDone(work->ticker.get(), &Ticker::refreshFinished);
    QSignalSpy homeDone(home->ticker.get(), &Ticker::refreshFinished);
    QVERIFY(work->ticker->refresh().RefreshNews());
    QVERIFY(home->ticker->refresh().RefreshNews());
    QVERIFY(workDone.count() == 1 || workDone.wait(30000));
    // Waiting for the work desk runs the event loop for both, so this signal may be in by now;
    // wait would look for a second one.
    QVERIFY(homeDone.count() == 1 || homeDone.wait(30000));
    QCOMPARE(work->headlines.rowCount(), 12);
    QCOMPARE(home->headlines.titles(), work->headlines.titles());
    // Two desks brought the same 12 headlines: they are stored once, NEWSID runs from 1 to 12, and
    // the six sources give six values of TYP.
    QCOMPARE(rows(QStringLiteral(
                 "select count(*), count(distinct MELDUNG), min(NEWSID), max(NEWSID), count(distinct TYP) "
                 "from MELDUNGEN")),
             (QList<QVariantList>{{12, 12, 1, 12, 6}}));

    // Read at work, read at home.
    const QString title = work->headlines.title(3);
    QCOMPARE(work->ticker->markOpened(title), QString());
    QCOMPARE(rows(QStringLiteral("select GELESEN from MELDUNGEN where GELESEN = '1'")).size(), 1);
    // Reads with a store of its own set up from the home desk's settings, so the mark can have
    // come only through the server.
    ArchiveStore homeView;
    homeView.setSettings(home->ticker->archiveSettings());
    QVERIFY(homeView.open());
    ArchiveStore::ReadState state;
    QVERIFY(homeView.readState(title, &state));
    QCOMPARE(state.GELESEN, 1);
}

void TestTickerServerArchive::serverMissingAtStartIsTriedWithEachRefresh()
{
    m_server->stop();
    const std::unique_ptr<Desk> one = desk();
    QVERIFY(one);
    QSignalSpy failed(one->ticker.get(), &Ticker::archiveFailed);
    QString said;
    bool answered = false;
    one->ticker->openArchive([&](bool opened, const QString &error) {
        answered = true;
        QVERIFY(!opened);
        said = error;
    });
    // The answer may come later through the event loop, so answered is polled.
    QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
    QVERIFY(!said.isEmpty());
    // The password stands in the settings; it must not turn up in the error text.
    QVERIFY(!said.contains(Password));
    QVERIFY(!one->ticker->DbConnected());

    // The list works without the archive.
    QVERIFY(refresh(*one));
    QCOMPARE(one->headlines.rowCount(), 12);
    QVERIFY(!one->ticker->DbConnected());

    // The server is back: the next refresh connects and archives.
    QVERIFY(m_server->restart());
    // A number not served yet, one per source: the list then has 6 rows, and 6 rows ending in
    // Meldung 3 in the archive prove that this refresh stored them.
    serveFeeds(3, 1);
    QVERIFY(refresh(*one));
    QVERIFY(one->ticker->DbConnected());
    QCOMPARE(one->headlines.rowCount(), 6);
    QCOMPARE(rows(QStringLiteral("select count(*) from MELDUNGEN where MELDUNG like '% Meldung 3'")),
             (QList<QVariantList>{{6}}));
}

void TestTickerServerArchive::serverLostWhileRunningKeepsTheList()
{
    const std::unique_ptr<Desk> one = desk();
    QVERIFY(one);
    bool opened = false;
    one->ticker->openArchive([&opened](bool ok, const QString &) { opened = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(opened, 15000);
    QVERIFY(refresh(*one));
    QCOMPARE(rows(QStringLiteral("select count(*) from MELDUNGEN")), (QList<QVariantList>{{12}}));

    // Gone between two refreshes: the next one lists and says why it did not archive.
    m_server->stop();
    serveFeeds(5, 2);
    QSignalSpy status(one->ticker.get(), &Ticker::statusText);
    QVERIFY(refresh(*one));
    QCOMPARE(one->headlines.rowCount(), 12);
    QVERIFY(one->headlines.title(0).contains(QStringLiteral("Meldung 5")));
    bool told = false;
    // The refresh may send other status texts too, so one that names the archive is enough,
    // whatever its place.
    for (const QList<QVariant> &signal : std::as_const(status))
        told = told || signal.at(0).toString().contains(QStringLiteral("Archiv: Server nicht erreichbar"));
    QVERIFY(told);
    QVERIFY(!one->ticker->DbConnected());

    // Back: the next refresh connects again and archives what it lists.
    QVERIFY(m_server->restart());
    QVERIFY(refresh(*one));
    QVERIFY(one->ticker->DbConnected());
    // 12 rows from the first refresh and 12 for the numbers 5 and 6 make 24, each title once,
    // numbered up to 24.
    QCOMPARE(rows(QStringLiteral("select count(*), count(distinct MELDUNG), max(NEWSID) from MELDUNGEN")),
             (QList<QVariantList>{{24, 24, 24}}));
}

// Null if the settings, the archive or the refresh failed. openArchive may answer later, so
// qWaitFor runs the event loop until its callback has set opened.
std::unique_ptr<Desk> TestTickerServerArchive::archivingDesk()
{
    std::unique_ptr<Desk> one = desk();
    if (!one)
        return nullptr;
    bool opened = false;
    one->ticker->openArchive([&opened](bool ok, const QString &) { opened = ok; });
    if (!QTest::qWaitFor([&opened] { return opened; }, 15000) || !refresh(*one))
        return nullptr;
    return one;
}

void TestTickerServerArchive::firstActionAfterARestartSucceeds_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("read mark") << QStringLiteral("read mark");
    QTest::newRow("refresh") << QStringLiteral("refresh");
}

void TestTickerServerArchive::firstActionAfterARestartSucceeds()
{
    QFETCH(QString, action);
    const std::unique_ptr<Desk> one = archivingDesk();
    QVERIFY(one);
    QCOMPARE(rows(QStringLiteral("select count(*) from MELDUNGEN")), (QList<QVariantList>{{12}}));

    // Restarted between two actions: the ticker's connection is gone, the server answers.
    m_server->stop();
    QString error;
    QVERIFY2(m_server->restart(&error), qPrintable(error));
    // Set up after the restart, so it holds what the action alone causes.
    QSignalSpy status(one->ticker.get(), &Ticker::statusText);
    if (action == QLatin1String("read mark")) {
        const QString title = one->headlines.title(2);
        // The first statement after the restart has to go through on a new connection, and mark
        // this one headline and no other.
        QCOMPARE(one->ticker->markOpened(title), QString());
        QCOMPARE(rows(QStringLiteral("select MELDUNG from MELDUNGEN where GELESEN = '1'")),
                 (QList<QVariantList>{{title}}));
    } else {
        serveFeeds(5, 2);
        QVERIFY(refresh(*one));
        QCOMPARE(rows(QStringLiteral("select count(*), count(distinct MELDUNG), max(NEWSID) from MELDUNGEN")),
                 (QList<QVariantList>{{24, 24, 24}}));
        QCOMPARE(one->ticker->refresh().lastArchiveProblem(), QString());
    }
    QVERIFY(one->ticker->DbConnected());
    // The reconnect must stay unseen: no status text may mention the archive.
    for (const QList<QVariant> &signal : std::as_const(status))
        QVERIFY2(!signal.at(0).toString().contains(QStringLiteral("Archiv")), qPrintable(signal.at(0).toString()));
}

void TestTickerServerArchive::readMarkWhileTheServerIsDownIsStoredWhenItIsBack()
{
    const std::unique_ptr<Desk> one = archivingDesk();
    QVERIFY(one);
    const QString title = one->headlines.title(4);

    // Down: the mark is kept, and the status bar says why it is not stored yet.
    m_server->stop();
    QSignalSpy status(one->ticker.get(), &Ticker::statusText);
    // An empty answer although the mark could not be stored: a server that cannot be reached is no
    // error to the caller, only a note in the status.
    QCOMPARE(one->ticker->markOpened(title), QString());
    QVERIFY(one->ticker->isRead(title));
    QVERIFY(!status.isEmpty());
    QVERIFY2(status.last().at(0).toString().contains(QStringLiteral("Archiv: Server nicht erreichbar")),
             qPrintable(status.last().at(0).toString()));
    QVERIFY(!status.last().at(1).toString().contains(Password));

    // Back: the next refresh connects again and stores it.
    QString error;
    QVERIFY2(m_server->restart(&error), qPrintable(error));
    // The feeds are unchanged, so the refresh brings no new headline; what it has to write is the
    // mark kept since the server went down.
    QVERIFY(refresh(*one));
    QVERIFY(one->ticker->DbConnected());
    QCOMPARE(rows(QStringLiteral("select MELDUNG from MELDUNGEN where GELESEN = '1'")), (QList<QVariantList>{{title}}));
}

void TestTickerServerArchive::serverRefusalComesAfterAGermanLead()
{
    const std::unique_ptr<Desk> one = archivingDesk();
    QVERIFY(one);
    const QString title = one->headlines.title(1);
    // Another program took the table away: the server answers, and refuses.
    serverrig::RawServer raw(*m_server, m_database);
    raw.rows(QStringLiteral("drop table MELDUNGEN"));
    // PostgreSQL folds unquoted names to lower case, so the table would stand in pg_tables as
    // meldungen.
    QCOMPARE(rows(QStringLiteral("select count(*) from pg_tables where tablename = 'meldungen'")),
             (QList<QVariantList>{{0}}));
    // Here the connection holds and the statement itself is refused, so markOpened returns an
    // error, unlike with a server that is down.
    const QString said = one->ticker->markOpened(title);
    QVERIFY2(said.startsWith(QStringLiteral("Der Lesestatus der Meldung konnte nicht aus dem Archiv gelesen werden: ")),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("MELDUNGEN")), qPrintable(said));
    QVERIFY(!said.contains(Password));
    QVERIFY(one->ticker->DbConnected());
}

QTEST_GUILESS_MAIN(TestTickerServerArchive)
#include "tst_tickerserverarchive.moc"
