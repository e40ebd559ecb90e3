// The main window's headline list with its archive on a PostgreSQL server
// (a real one, started on loopback) that restarts and goes away while the
// program runs: opening a headline marks it read without a message box, and
// a lost server is told in the status bar.

#include "feeds/headlinegrid.h"
#include "newscolumnrig.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"

#include "../core/archive/archiveserverrig.h"
#include "feedfixtures.h"
#include "pgtestserver.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kivo;
using testsupport::part;

// One window, one database server and one feed server are set up once and shared through the
// members. The test function then drives the window through a refresh, a stop and restart, and a
// second outage. Results are checked from two sides: the window's own status text and message
// boxes, and the rows that readTitles() finds in the database. The steps build on each other,
// because the headline marked in the first half must still be marked at the end.
class TestMainWindowServerArchive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readMarksOutliveARestartWithoutABox();

private:
    void refreshNow();
    QStringList readTitles();

    QTemporaryDir m_home;
    std::unique_ptr<PgTestServer> m_server;
    std::unique_ptr<TestHttpServer> m_feeds;
    std::unique_ptr<NewsColumnRig> m_window;
};

void TestMainWindowServerArchive::initTestCase()
{
    if (!PgTestServer::isAvailable())
        QSKIP(qPrintable(PgTestServer::skipReason()));
    // Checked apart from the server, since a machine can have PostgreSQL installed without Qt's
    // driver for it. A skip in initTestCase() also skips the test function.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    // Reports a connection whatever the machine's network state, as the feeds come from loopback.
    OnlineCheck::setOverride([] { return true; });
    m_server = std::make_unique<PgTestServer>(serverrig::Password);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));

    m_feeds = std::make_unique<TestHttpServer>();
    const QString site = QStringLiteral("http://") + m_feeds->hostPort();
    // All sources share one host and port, so only info.path tells their feeds apart. Each gets
    // two numbered items in the dialect its entry names.
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(info.title, site + QLatin1Char('/') + info.subscriptionKey, 2);
        m_feeds->setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                     : fixtures::rdf(items, source == nsGolem));
    }
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The server must already be started here, because its URI goes into the file. The
    // four-argument arg() fills all places in one pass, so a percent sequence inside the URI or
    // password is not taken for another place marker.
    ini.write(QStringLiteral("[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\nProductHomePage=%2\n"
                             "[ARCHIVE]\nDriver=QPSQL\nData Source=%3\nPassword=%4\n[SETUP]\nmirc=0\n")
                  .arg(m_feeds->hostPort(), site + QStringLiteral("/KivoVorlix"), m_server->uri(), serverrig::Password)
                  .toUtf8());
    // Closing flushes the buffered text, so the file is complete before the window is built.
    ini.close();
    m_window = std::make_unique<NewsColumnRig>();
}

void TestMainWindowServerArchive::cleanupTestCase()
{
    // The window goes first, while both servers it was configured with still exist. After a skip
    // the pointers are empty and reset() does nothing.
    m_window.reset();
    m_feeds.reset();
    m_server.reset();
}

void TestMainWindowServerArchive::refreshNow()
{
    QVERIFY(m_window->refresh(30000));
}

QStringList TestMainWindowServerArchive::readTitles()
{
    // Asks the database directly instead of the window's model, so a mark counts only once it is
    // stored. The server must be running when this is called.
    serverrig::RawServer raw(*m_server, m_server->database());
    QStringList titles;
    for (const QVariantList &row : raw.rows(QStringLiteral("select MELDUNG from MELDUNGEN where GELESEN = '1' "
                                                           "order by NEWSID")))
        titles << row.at(0).toString();
    return titles;
}

void TestMainWindowServerArchive::readMarksOutliveARestartWithoutABox()
{
    refreshNow();
    QVERIFY(m_window->ticker().DbConnected());
    // Kept as texts before anything is opened, since the later refresh may change the rows. The
    // final comparison also needs row 0 to have a lower NEWSID than row 2.
    const QString first = m_window->newsModel().title(0);
    const QString second = m_window->newsModel().title(2);
    // Searches anew at each call and gives null while no such box exists.
    const auto box = [this] { return m_window->findChild<QMessageBox *>(QStringLiteral("KivoMessage")); };

    // Restarted since the refresh: the first click marks the headline read.
    m_server->stop();
    QString error;
    QVERIFY2(m_server->restart(&error), qPrintable(error));
    // No refresh comes between restart and click, so opening the headline has to cope with a
    // connection made before the stop.
    m_window->setCurrentNewsRow(0);
    m_window->openChosenHeadline();
    QVERIFY2(!box(), qPrintable(m_window->messages().lastMessage()));
    QCOMPARE(readTitles(), QStringList{first});

    // Gone: the status bar says so, and the mark is stored once the server is back.
    m_server->stop();
    m_window->setCurrentNewsRow(2);
    m_window->openChosenHeadline();
    QVERIFY2(!box(), qPrintable(m_window->messages().lastMessage()));
    QVERIFY2(m_window->statusText().contains(QStringLiteral("Archiv: Server nicht erreichbar")),
             qPrintable(m_window->statusText()));
    QVERIFY2(m_server->restart(&error), qPrintable(error));
    // The headline is not opened again: after this refresh its mark must be in the database beside
    // the first one.
    refreshNow();
    QVERIFY(m_window->ticker().DbConnected());
    QCOMPARE(readTitles(), (QStringList{first, second}));
}

QTEST_MAIN(TestMainWindowServerArchive)
#include "tst_mainwindowserverarchive.moc"
