// The ticker without a network: its status text says so with the time of the
// next try, and a network that comes back is used at once.
#include "feeds/headlinegrid.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"

#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kivo;

// The tests flip the OnlineCheck override while a ticker exists and follow what the ticker then
// signals; a local server takes the feed requests, so its count shows whether one went out.
class TestTickerOffline : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void statusTellsTheNextTry_data();
    void statusTellsTheNextTry();
    void returningNetworkRefreshesAtOnce();

private:
    void writeSettings(const QByteArray &setup);
    bool refresh();

    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<HeadlineGridModel> m_headlines;
    std::unique_ptr<Ticker> m_ticker;
};

void TestTickerOffline::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
}

void TestTickerOffline::init()
{
    OnlineCheck::setOverride([] { return true; });
    QDir(m_home.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data"))));
    m_server = std::make_unique<TestHttpServer>();
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(info.title, QStringLiteral("http://www.heise.de/") + info.subscriptionKey,
                                              2);
        m_server->setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                      : fixtures::rdf(items, source == nsGolem));
    }
    m_headlines = std::make_unique<HeadlineGridModel>();
    m_ticker = std::make_unique<Ticker>(*m_headlines);
}

void TestTickerOffline::cleanup()
{
    m_ticker.reset();
    m_headlines.reset();
    m_server.reset();
    // Cleared after the ticker has gone: a change of the override can start a refresh in a living
    // one.
    OnlineCheck::setOverride({});
}

void TestTickerOffline::writeSettings(const QByteArray &setup)
{
    QFile file(Ticker::settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray host = m_server->hostPort().toUtf8();
    file.write("[HOSTS]\nHeiseHost=" + host + "\nGolemHost=" + host + "\nPcweltHost=" + host + "\nCbaseHost=" + host
               + "\n[SETUP]\n" + setup);
}

// Runs one refresh to its end; false if it did not start or did not finish in 20 seconds. Without
// a network refreshFinished may come within RefreshNews itself, and wait would then sit out its
// time for a second signal, so the count is looked at first.
bool TestTickerOffline::refresh()
{
    QSignalSpy done(m_ticker.get(), &Ticker::refreshFinished);
    if (!m_ticker->refresh().RefreshNews())
        return false;
    return done.count() > 0 || done.wait(20000);
}

void TestTickerOffline::statusTellsTheNextTry_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<bool>("refreshedBefore");
    QTest::addColumn<int>("minutes"); // until the next try; 0: none comes by itself
    QTest::newRow("automatic refresh on") << QByteArray("autoupdate=1\nintervall=7\n") << false << 7;
    QTest::newRow("after a refresh") << QByteArray("autoupdate=1\nintervall=3\n") << true << 3;
    QTest::newRow("automatic refresh off") << QByteArray("autoupdate=0\n") << false << 0;
}

void TestTickerOffline::statusTellsTheNextTry()
{
    QFETCH(QByteArray, setup);
    QFETCH(bool, refreshedBefore);
    QFETCH(int, minutes);

    writeSettings(setup);
    m_ticker->LoadSettings();
    // An earlier refresh with a network gives the ticker a list and a Last Refresh text, which the
    // failed try must keep.
    if (refreshedBefore) {
        QVERIFY(refresh());
        QCOMPARE(m_headlines->rowCount(), 12);
    }
    const QString lastRefresh = m_ticker->refresh().LastRefreshText();
    QCOMPARE(lastRefresh.isEmpty(), !refreshedBefore);

    // Offline from here on; the spies come after the first refresh, so they count the failed try
    // alone.
    OnlineCheck::setOverride([] { return false; });
    QSignalSpy status(m_ticker.get(), &Ticker::statusText);
    QSignalSpy noNetwork(m_ticker.get(), &Ticker::noNetwork);
    // The timer counts from its start; the next try is its next tick.
    if (m_ticker->refreshTimer()->isActive())
        m_ticker->refreshTimer()->start();
    const QTime before = QTime::currentTime();
    QVERIFY(refresh());
    const QTime after = QTime::currentTime();

    QCOMPARE(status.count(), 1);
    QCOMPARE(noNetwork.count(), 1);
    // Empty when the timer is off, as then no time can be named.
    const auto nextTry = noNetwork.first().first().value<std::optional<QTime>>();
    const QString text = status.first().first().toString();
    QCOMPARE(status.first().at(1).toString(), QStringLiteral("Das System meldet keine Netzwerkverbindung."));
    if (minutes == 0) {
        QVERIFY(!nextTry);
        QCOMPARE(text, QStringLiteral("Keine Netzwerkverbindung – Automatische Aktualisierung aus"));
        return;
    }
    QVERIFY(nextTry);
    // Some second between the timer's start plus its interval and the end of
    // the refresh plus it.
    QStringList candidates;
    // secsTo is negative across midnight: from 23:59:59 to 00:00:01 it gives -86398, and adding
    // 86400 makes it 2. On an ordinary day 3 becomes 86403 and the remainder brings it back to 3.
    const int took = (before.secsTo(after) + 86400) % 86400; // also over midnight
    // One second of slack at both ends. With before at 10:00:00, took 0 and 7 minutes, the
    // candidates are 10:06:59, 10:07:00 and 10:07:01, as statusTimeText writes them.
    for (int s = -1; s <= took + 1; ++s)
        candidates << statusTimeText(before.addSecs(s + 60 * minutes));
    QVERIFY2(candidates.contains(statusTimeText(*nextTry)), qPrintable(statusTimeText(*nextTry)));
    const QString note = QStringLiteral("Keine Netzwerkverbindung – nächster Versuch um ") + statusTimeText(*nextTry);
    // After a refresh the note is joined to the status by statusWithNote; without one it stands
    // alone.
    QCOMPARE(text, refreshedBefore ? m_ticker->refresh().statusWithNote(note) : note);
    QCOMPARE(m_ticker->refresh().LastRefreshText(), lastRefresh);
    QCOMPARE(m_headlines->rowCount(), refreshedBefore ? 12 : 0);
}

void TestTickerOffline::returningNetworkRefreshesAtOnce()
{
    // No timer: the refreshes here come from the network alone.
    writeSettings("autoupdate=0\n");
    m_ticker->LoadSettings();
    QVERIFY(!m_ticker->refreshTimer()->isActive());

    // A network that comes and goes while the refreshes find it is nothing to act on.
    QVERIFY(refresh());
    // One request per source; the later checks compare with this number.
    const int requests = m_server->requestCount();
    QCOMPARE(requests, NewsSourceCount);
    // No refresh ran while the override was offline, so the ticker never met the gap and its end
    // starts nothing.
    OnlineCheck::setOverride([] { return false; });
    OnlineCheck::setOverride([] { return true; });
    QVERIFY(!m_ticker->refresh().isRunning());

    OnlineCheck::setOverride([] { return false; });
    // This refresh meets the missing network: it still ends with refreshFinished, sets
    // foundNoNetwork and sends no request.
    QVERIFY(refresh());
    QVERIFY(m_ticker->refresh().foundNoNetwork());
    QCOMPARE(m_server->requestCount(), requests);

    // Back: the list is fetched at once.
    QSignalSpy done(m_ticker.get(), &Ticker::refreshFinished);
    OnlineCheck::setOverride([] { return true; });
    // Checked without running the event loop: the refresh has to start within setOverride.
    QVERIFY(m_ticker->refresh().isRunning());
    QVERIFY(done.wait(20000));
    QCOMPARE(m_server->requestCount(), 2 * requests);
    QVERIFY(!m_ticker->refresh().foundNoNetwork());
    QCOMPARE(m_headlines->rowCount(), 12);

    // A ticker that has stopped stays still.
    OnlineCheck::setOverride([] { return false; });
    // Again a refresh that finds no network, so that without stop the return below would start
    // one, as it did before.
    QVERIFY(refresh());
    m_ticker->stop();
    OnlineCheck::setOverride([] { return true; });
    QVERIFY(!m_ticker->refresh().isRunning());
}

QTEST_GUILESS_MAIN(TestTickerOffline)

#include "tst_tickeroffline.moc"
