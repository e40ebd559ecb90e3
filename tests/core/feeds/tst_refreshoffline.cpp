// A refresh without a network keeps the list as a refresh in which every feed
// fails does, and says so; a refresh the user asks for waits for the last one.
#include "refreshrig.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace kivo;
using namespace refreshrig;

namespace {
// How a test takes the network away, or leaves it and fails the publishers.
enum Way { SystemSaysNone, NoNameFound, Refused, SomeNamesNotFound };

const QString Nowhere = QStringLiteral("kivo-nirgends.invalid");
} // namespace

class TestRefreshOffline : public RefreshTestBase
{
    Q_OBJECT
private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }
    void noNetworkKeepsTheList_data();
    void noNetworkKeepsTheList();
    void failingPublishersAreNoNetwork_data();
    void failingPublishersAreNoNetwork();
    void userRequestsWaitForTheLastRefresh();

private:
    // Takes the network away (or fails the publishers) the given way.
    void apply(int way);
    QStringList titles() const;

    FeedEndpoints m_reachable;
};

void TestRefreshOffline::apply(int way)
{
    m_reachable = m_refresh->endpoints();
    FeedEndpoints e = m_reachable;
    switch (way) {
    case SystemSaysNone:
        OnlineCheck::setOverride([] { return false; });
        return;
    case NoNameFound:
        e.HeiseHost = e.GolemHost = e.PcweltHost = e.CbaseHost = Nowhere;
        break;
    case Refused: {
        // A port nobody listens on: the machine answers, the publisher does not.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString closed = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        e.HeiseHost = e.GolemHost = e.PcweltHost = e.CbaseHost = closed;
        break;
    }
    case SomeNamesNotFound:
        // The Heise feeds find no name; the others answer 404.
        e.HeiseHost = Nowhere;
        for (NewsSource source : {nsGolem, nsPcwelt, nsCbase})
            breakFeed(source, NotFound);
        break;
    }
    m_refresh->setEndpoints(e);
}

QStringList TestRefreshOffline::titles() const
{
    QStringList list;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        list << m_grid->title(r);
    return list;
}

void TestRefreshOffline::noNetworkKeepsTheList_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("asks"); // the feeds are asked for at all
    QTest::newRow("the system reports no network") << int(SystemSaysNone) << false;
    QTest::newRow("no feed finds its host's name") << int(NoNameFound) << true;
}

void TestRefreshOffline::noNetworkKeepsTheList()
{
    QFETCH(int, way);
    QFETCH(bool, asks);

    serveAll(2);
    m_host->options.ircSupport = true;
    QVERIFY(runRefresh());
    const QStringList before = titles();
    QCOMPARE(before.size(), 12);
    const QStringList links = m_grid->links();
    const QString lastRefresh = m_refresh->LastRefreshText();
    const auto tops = m_refresh->LastTopHeadline();
    const int ircLines = m_host->ircLines.size();
    const int requests = m_server->requestCount();
    m_host->statusTexts.clear();
    m_host->listings = 0;
    m_host->announcements = 0;
    QVERIFY(!m_refresh->foundNoNetwork());

    // Fresh items that would be announced, had they come.
    serveAll(3);
    apply(way);
    QSignalSpy noNetwork(m_refresh.get(), &RefreshCycle::noNetwork);
    QVERIFY(runRefresh());

    QCOMPARE(noNetwork.count(), 1);
    QVERIFY(m_refresh->foundNoNetwork());
    const QString hint = noNetwork.first().first().toString();
    if (asks) {
        // Why, source by source, for the tooltip.
        QCOMPARE(hint.count(QLatin1Char('\n')), NewsSourceCount - 1);
        QVERIFY2(hint.contains(Nowhere), qPrintable(hint));
    } else {
        QCOMPARE(hint, QStringLiteral("Das System meldet keine Netzwerkverbindung."));
        QCOMPARE(m_server->requestCount(), requests);
    }
    // As when every feed fails: the list, its links and its header stay.
    QCOMPARE(titles(), before);
    QCOMPARE(m_grid->links(), links);
    QCOMPARE(m_grid->headerText(), Header35);
    QVERIFY(m_grid->headerFixed());
    QCOMPARE(m_refresh->LastRefreshText(), lastRefresh);
    QCOMPARE(m_refresh->LastTopHeadline(), tops);
    // The status text is the ticker's, which knows when the next try is.
    QVERIFY(m_host->statusTexts.isEmpty());
    QCOMPARE(m_host->listings, 0);
    QCOMPARE(m_host->announcements, 0);
    QCOMPARE(m_host->ircLines.size(), ircLines);
    QCOMPARE(m_host->navigations.size(), 1);
    QCOMPARE(m_host->busyDepth, 0);

    // With the network back the next refresh lists again.
    OnlineCheck::setOverride([] { return true; });
    m_refresh->setEndpoints(m_reachable);
    QVERIFY(runRefresh());
    QVERIFY(!m_refresh->foundNoNetwork());
    QCOMPARE(m_grid->rowCount(), 18);
    QCOMPARE(m_host->listings, 1);
    QCOMPARE(m_host->statusTexts.last(), m_refresh->LastRefreshText());
}

void TestRefreshOffline::failingPublishersAreNoNetwork_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("every publisher refuses") << int(Refused);
    QTest::newRow("some names not found, the others 404") << int(SomeNamesNotFound);
}

void TestRefreshOffline::failingPublishersAreNoNetwork()
{
    // With a network the publishers' failures are told as they were.
    QFETCH(int, way);

    serveAll(2);
    QVERIFY(runRefresh());
    const QStringList before = titles();
    m_host->statusTexts.clear();
    apply(way);
    QSignalSpy noNetwork(m_refresh.get(), &RefreshCycle::noNetwork);
    QVERIFY(runRefresh());

    QCOMPARE(noNetwork.count(), 0);
    QVERIFY(!m_refresh->foundNoNetwork());
    QCOMPARE(titles(), before);
    QCOMPARE(m_host->statusTexts, QStringList{m_refresh->statusWithNote(
                                      QStringLiteral("Aktualisierung fehlgeschlagen: keine Quelle erreichbar"))});
}

void TestRefreshOffline::userRequestsWaitForTheLastRefresh()
{
    serveAll(2);
    TestHttpServer::Response slow;
    slow.body = feedFor(sourceFixtures().at(0), 2);
    slow.delayMs = 400;
    m_server->setRoute(sourceInfo(nsHeise).path, slow);
    m_refresh->setOptions(m_host->options);
    // A machine under load may take its time between the end and the next
    // request: the pause here is far longer than that.
    m_refresh->setRequestPause(600000);

    QSignalSpy done(m_refresh.get(), &RefreshCycle::refreshFinished);
    QVERIFY(m_refresh->requestRefresh());
    QVERIFY(m_refresh->isRunning());
    // Asked for while it runs: nothing more.
    QVERIFY(!m_refresh->requestRefresh());
    QVERIFY(done.wait(20000));
    QCOMPARE(m_server->hits(sourceInfo(nsHeise).path), 1);

    // Asked for again right after its end: ignored.
    QVERIFY(!m_refresh->requestRefresh());
    QVERIFY(!m_refresh->isRunning());
    QCOMPARE(done.count(), 1);
    QCOMPARE(m_server->hits(sourceInfo(nsHeise).path), 1);

    // The timer's refresh is not held back.
    QVERIFY(m_refresh->RefreshNews());
    QVERIFY(done.wait(20000));
    QCOMPARE(m_server->hits(sourceInfo(nsHeise).path), 2);

    // Once the pause is over the user's request is taken.
    m_refresh->setRequestPause(0);
    QVERIFY(m_refresh->requestRefresh());
    QVERIFY(done.wait(20000));
    QCOMPARE(m_server->hits(sourceInfo(nsHeise).path), 3);
}

QTEST_GUILESS_MAIN(TestRefreshOffline)

#include "tst_refreshoffline.moc"
