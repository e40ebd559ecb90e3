#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kivo;

namespace {
// Stands in for the archive and records what the refresh reports; holds
// the options it runs with.
class RecordingHost : public RefreshArchive
{
public:
    RefreshOptions options;
    bool db = false;
    bool pending = false;
    QString archiveProblem;   // what endArchiving reports
    QStringList ircLines;
    QStringList archived;   // "letter|title|link"
    int announcements = 0;
    QStringList navigations;
    QStringList statusTexts;
    QStringList statusHints;
    int listings = 0;
    int busyDepth = 0;
    int maxBusyDepth = 0;

    bool DbConnected() const override { return db; }
    bool archivePending() const override { return pending; }
    QString endArchiving() override { return archiveProblem; }
    void ArchiveHeadline(QChar letter, const QString &title, const QString &link) override
    {
        archived << QString(letter) + QLatin1Char('|') + title + QLatin1Char('|') + link;
    }

    void watch(RefreshCycle &refresh)
    {
        QObject::connect(&refresh, &RefreshCycle::ircLine, &refresh, [this](const QString &line) { ircLines << line; });
        QObject::connect(&refresh, &RefreshCycle::topHeadlineChanged, &refresh, [this] { ++announcements; });
        QObject::connect(&refresh, &RefreshCycle::startPageRequested, &refresh,
                         [this](const QString &address) { navigations << address; });
        QObject::connect(&refresh, &RefreshCycle::statusText, &refresh, [this](const QString &text, const QString &hint) {
            statusTexts << text;
            statusHints << hint;
        });
        QObject::connect(&refresh, &RefreshCycle::listed, &refresh, [this] { ++listings; });
        QObject::connect(&refresh, &RefreshCycle::busyChanged, &refresh, [this](bool busy) {
            busyDepth += busy ? 1 : -1;
            maxBusyDepth = std::max(maxBusyDepth, busyDepth);
        });
    }
};

const QString Header35 = QString(35, QLatin1Char(' ')) + QStringLiteral("News Meldungen");

struct SourceFixture
{
    NewsSource source;
    QString prefix;
    QString base;
};

const QList<SourceFixture> &sourceFixtures()
{
    static const QList<SourceFixture> list = {
        {nsHeise, QStringLiteral("Heise"), QStringLiteral("http://www.heise.de/newsticker/meldung")},
        {nsSecurity, QStringLiteral("Security"), QStringLiteral("http://www.heise.de/security/news/meldung")},
        {nsMobil, QStringLiteral("Mobil"), QStringLiteral("http://www.heise.de/mobil/newsticker/meldung")},
        {nsGolem, QStringLiteral("Golem"), QStringLiteral("http://www.golem.de/news")},
        {nsPcwelt, QStringLiteral("PCWelt"), QStringLiteral("http://www.pcwelt.de/news")},
        {nsCbase, QStringLiteral("CB"), QStringLiteral("https://www.computerbase.de/2026-12")},
    };
    return list;
}
} // namespace

class TestRefreshCycle : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsEverySourceInCatalogueOrder();
    void topHeadlineChangesAreAnnouncedAndPosted();
    void freshHeadlinesAreWhatTheRefreshBeforeDidNotList();
    void archivesEveryListedHeadlineWhileConnected();
    void archiveProblemIsShownOncePerRefresh();
    void headlinesWaitForAnArchiveBeingOpened_data();
    void headlinesWaitForAnArchiveBeingOpened();
    void unsubscribedSourceIsNotLoaded();
    void offlineKeepsLinksAndState();
    void badSourceLosesNothingElse_data();
    void badSourceLosesNothingElse();
    void itemsWithoutTitleOrLink();
    void linksWithoutWebHostAreNotListed();
    void singleHeadlineKeepsHeaderFixed();
    void refreshWhileRunningStartsNoSecond();
    void startPageRule_data();
    void startPageRule();
    void failedSourcesAreNamed_data();
    void failedSourcesAreNamed();
    void everyFeedFailingKeepsTheList_data();
    void everyFeedFailingKeepsTheList();
    void firstRefreshFailingOpensNothing();
    void silentSourceIsGivenUpAfterTenSeconds();
    void slowSteadyFeedCompletes_data();
    void slowSteadyFeedCompletes();

private:
    void serveAll(int itemsPerFeed = 3);
    QByteArray feedFor(const SourceFixture &f, int n) const;
    // How a test breaks a feed.
    enum Breakage { Intact, NotFound, Unreadable, Silent };
    void breakFeed(NewsSource source, int breakage);
    void lowerIdleLimit(int idleMs);
    bool runRefresh();

    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<HeadlineGridModel> m_grid;
    std::unique_ptr<RefreshCycle> m_refresh;
};

void TestRefreshCycle::init()
{
    OnlineCheck::setOverride([] { return true; });
    m_server = std::make_unique<TestHttpServer>();
    m_host = std::make_unique<RecordingHost>();
    m_grid = std::make_unique<HeadlineGridModel>();
    m_refresh = std::make_unique<RefreshCycle>(*m_host, *m_grid);
    m_host->watch(*m_refresh);
    FeedEndpoints e;
    e.HeiseHost = e.GolemHost = e.PcweltHost = e.CbaseHost = m_server->hostPort();
    e.ProductHomePage = m_server->url(QStringLiteral("/KivoVorlix")).toString();
    m_refresh->setEndpoints(e);
}

void TestRefreshCycle::cleanup()
{
    m_refresh.reset();
    m_server.reset();
    OnlineCheck::setOverride({});
}

QByteArray TestRefreshCycle::feedFor(const SourceFixture &f, int n) const
{
    const auto items = fixtures::numbered(f.prefix, f.base, n);
    const NewsSourceInfo &info = sourceInfo(f.source);
    if (info.dialect == FeedDialect::Rss)
        return fixtures::rss(items);
    return fixtures::rdf(items, info.firstItemIndex == 2);
}

void TestRefreshCycle::serveAll(int itemsPerFeed)
{
    for (const SourceFixture &f : sourceFixtures())
        m_server->setBody(sourceInfo(f.source).path, feedFor(f, itemsPerFeed));
}

void TestRefreshCycle::breakFeed(NewsSource source, int breakage)
{
    const QString path = sourceInfo(source).path;
    TestHttpServer::Response response;
    switch (breakage) {
    case Intact:
        return;
    case NotFound:
        response.status = 404;
        response.body = "nicht da";
        break;
    case Unreadable:
        response.body = "<rdf:RDF><channel><item><title>x</rdf:RDF>";
        break;
    case Silent:
        response.neverAnswer = true;
        break;
    }
    m_server->setRoute(path, response);
}

// The whole download keeps its 30 s; only the silence allowed is shorter.
void TestRefreshCycle::lowerIdleLimit(int idleMs)
{
    FetchLimits limits;
    limits.idleTimeoutMs = idleMs;
    m_refresh->fetcher().setLimits(limits);
}

bool TestRefreshCycle::runRefresh()
{
    QSignalSpy done(m_refresh.get(), &RefreshCycle::refreshFinished);
    m_refresh->setOptions(m_host->options);
    if (!m_refresh->RefreshNews())
        return false;
    return done.count() > 0 || done.wait(20000);
}

void TestRefreshCycle::listsEverySourceInCatalogueOrder()
{
    serveAll(3);
    QVERIFY(runRefresh());

    QStringList expectedTitles;
    QStringList expectedLinks;
    for (const SourceFixture &f : sourceFixtures()) {
        for (const auto &item : fixtures::numbered(f.prefix, f.base, 3)) {
            expectedTitles << item.first;
            expectedLinks << (item.second.startsWith(QLatin1String("https")) ? item.second : item.second.mid(7));
        }
    }
    QCOMPARE(m_grid->headerText(), Header35);
    QCOMPARE(m_grid->rowCount(), 18);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        QCOMPARE(m_grid->title(r), expectedTitles.at(r));
    QCOMPARE(m_grid->links(), expectedLinks);
    QVERIFY(m_grid->headerFixed());
    // The pairing of rows and links holds for every row.
    QCOMPARE(m_grid->link(3), QStringLiteral("www.heise.de/security/news/meldung/1.html"));

    QCOMPARE(m_host->statusTexts.size(), 1);
    QVERIFY(m_host->statusTexts.first().startsWith(QLatin1String("Last Refresh: ")));
    QCOMPARE(m_refresh->LastRefreshText(), m_host->statusTexts.first());
    QCOMPARE(m_host->statusHints.first(), QString());
    QCOMPARE(m_refresh->failedSourcesNote(), QString());
    QCOMPARE(m_host->navigations, QStringList{m_refresh->endpoints().ProductHomePage});
    QVERIFY(!m_refresh->HomePagePending());
    QCOMPARE(m_host->busyDepth, 0);
    QCOMPARE(m_host->maxBusyDepth, 1);
    QCOMPARE(m_server->lastHeader("User-Agent").isEmpty(), false);
}

void TestRefreshCycle::topHeadlineChangesAreAnnouncedAndPosted()
{
    serveAll(2);
    m_host->options.ircSupport = true;
    QVERIFY(runRefresh());
    // The first refresh finds every source changed: one line each, in order.
    QCOMPARE(m_host->announcements, 1);
    QCOMPARE(m_host->ircLines.size(), 6);
    QCOMPARE(m_host->ircLines.first(), QStringLiteral("KivoVorlix: Heise 1 www.heise.de/newsticker/meldung/1.html"));
    QCOMPARE(m_host->ircLines.last(), QStringLiteral("KivoVorlix: CB 1 https://www.computerbase.de/2026-12/1.html"));
    QCOMPARE(m_refresh->LastTopHeadline()[nsGolem], QStringLiteral("Golem 1"));

    // Unchanged feeds: no alert, nothing posted, no second start page.
    QVERIFY(runRefresh());
    QCOMPARE(m_host->announcements, 1);
    QCOMPARE(m_host->ircLines.size(), 6);
    QCOMPARE(m_host->navigations.size(), 1);

    // One source gets a new top headline: exactly one line.
    m_server->setBody(sourceInfo(nsPcwelt).path,
                      fixtures::rss({{QStringLiteral("Neu bei PCWelt"), QStringLiteral("http://www.pcwelt.de/neu")}}));
    QVERIFY(runRefresh());
    QCOMPARE(m_host->announcements, 2);
    QCOMPARE(m_host->ircLines.size(), 7);
    QCOMPARE(m_host->ircLines.last(), QStringLiteral("KivoVorlix: Neu bei PCWelt www.pcwelt.de/neu"));

    // With IRC support off the change is still announced but not posted.
    m_host->options.ircSupport = false;
    m_server->setBody(sourceInfo(nsPcwelt).path,
                      fixtures::rss({{QStringLiteral("Noch neuer"), QStringLiteral("http://www.pcwelt.de/neu2")}}));
    QVERIFY(runRefresh());
    QCOMPARE(m_host->announcements, 3);
    QCOMPARE(m_host->ircLines.size(), 7);
}

void TestRefreshCycle::freshHeadlinesAreWhatTheRefreshBeforeDidNotList()
{
    auto sourcesOf = [](const FreshHeadlines &fresh) {
        QList<NewsSource> sources;
        for (const FreshHeadlines::Top &top : fresh.changedTops)
            sources << top.source;
        return sources;
    };
    // The first refresh finds everything new, every source's top changed.
    serveAll(2);
    QVERIFY(runRefresh());
    const FreshHeadlines &fresh = m_refresh->freshHeadlines();
    QCOMPARE(fresh.newCount, m_grid->rowCount());
    QCOMPARE(sourcesOf(fresh), QList<NewsSource>(allNewsSources().begin(), allNewsSources().end()));
    QCOMPARE(fresh.changedTops.first().headline.title, QStringLiteral("Heise 1"));
    QCOMPARE(fresh.changedTops.first().headline.link, m_grid->link(0));
    QCOMPARE(fresh.changedTops.last().headline.title, QStringLiteral("CB 1"));

    // Nothing changed: nothing new.
    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->freshHeadlines().newCount, 0);
    QVERIFY(m_refresh->freshHeadlines().changedTops.isEmpty());

    // One new item on top of PCWelt's: one new headline, one changed source.
    const auto pcwelt = fixtures::numbered(QStringLiteral("PCWelt"), QStringLiteral("http://www.pcwelt.de/news"), 2);
    m_server->setBody(sourceInfo(nsPcwelt).path,
                      fixtures::rss(QList<fixtures::Item>{{QStringLiteral("Neu"), QStringLiteral("http://www.pcwelt.de/neu")}} + pcwelt));
    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->freshHeadlines().newCount, 1);
    QCOMPARE(sourcesOf(m_refresh->freshHeadlines()), QList<NewsSource>{nsPcwelt});
    QCOMPARE(m_refresh->freshHeadlines().changedTops.first().headline.title, QStringLiteral("Neu"));

    // A source that could not be read once finds its old headlines not new
    // when it is back.
    TestHttpServer::Response broken;
    broken.status = 500;
    m_server->setRoute(sourceInfo(nsGolem).path, broken);
    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->freshHeadlines().newCount, 0);
    m_server->setBody(sourceInfo(nsGolem).path, feedFor(sourceFixtures().at(nsGolem), 3));
    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->freshHeadlines().newCount, 1);   // only "Golem 3"
    QVERIFY(m_refresh->freshHeadlines().changedTops.isEmpty());
}

void TestRefreshCycle::archivesEveryListedHeadlineWhileConnected()
{
    serveAll(2);
    QVERIFY(runRefresh());
    QVERIFY(m_host->archived.isEmpty());

    m_host->db = true;
    QVERIFY(runRefresh());
    QCOMPARE(m_host->archived.size(), 12);
    QCOMPARE(m_host->archived.at(0), QStringLiteral("n|Heise 1|www.heise.de/newsticker/meldung/1.html"));
    QCOMPARE(m_host->archived.at(2), QStringLiteral("s|Security 1|www.heise.de/security/news/meldung/1.html"));
    QString letters;
    for (const QString &entry : m_host->archived)
        letters += entry.at(0);
    QCOMPARE(letters, QStringLiteral("nnssmmggppcc"));
}

void TestRefreshCycle::archiveProblemIsShownOncePerRefresh()
{
    serveAll(2);
    m_host->db = true;
    m_host->archiveProblem = QStringLiteral("Archiv: Datenträger voll");
    QVERIFY(runRefresh());
    // The headlines stay listed; the status bar says it once, after the time.
    QCOMPARE(m_grid->rowCount(), 12);
    const QString expected = m_refresh->LastRefreshText() + QStringLiteral("         - Archiv: Datenträger voll");
    QCOMPARE(m_host->statusTexts.last(), expected);
    QCOMPARE(m_host->statusTexts.count(expected), 1);
    QCOMPARE(m_refresh->lastArchiveProblem(), QStringLiteral("Archiv: Datenträger voll"));

    m_host->archiveProblem.clear();
    QVERIFY(runRefresh());
    QCOMPARE(m_host->statusTexts.last(), m_refresh->LastRefreshText());
    QVERIFY(m_refresh->lastArchiveProblem().isEmpty());
}

void TestRefreshCycle::headlinesWaitForAnArchiveBeingOpened_data()
{
    QTest::addColumn<bool>("opens");
    QTest::newRow("the archive opens") << true;
    QTest::newRow("the archive fails to open") << false;
}

void TestRefreshCycle::headlinesWaitForAnArchiveBeingOpened()
{
    QFETCH(bool, opens);
    serveAll(2);
    m_host->pending = true;
    QSignalSpy done(m_refresh.get(), &RefreshCycle::refreshFinished);
    m_refresh->setOptions(m_host->options);
    QVERIFY(m_refresh->RefreshNews());
    // Listed at once, archived only once the archive is there.
    QTRY_COMPARE_WITH_TIMEOUT(m_grid->rowCount(), 12, 10000);
    QTest::qWait(200);
    QCOMPARE(done.count(), 0);
    QVERIFY(m_host->archived.isEmpty());
    m_host->pending = false;
    m_host->db = opens;
    QVERIFY(done.wait(10000));
    QCOMPARE(m_host->archived.size(), opens ? 12 : 0);
}

void TestRefreshCycle::unsubscribedSourceIsNotLoaded()
{
    serveAll(2);
    m_host->options.subscribed[nsMobil] = false;
    QVERIFY(runRefresh());
    QCOMPARE(m_server->hits(sourceInfo(nsMobil).path), 0);
    QCOMPARE(m_refresh->LastTopHeadline()[nsMobil], QStringLiteral("x"));
    QCOMPARE(m_grid->rowCount(), 10);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        QVERIFY(!m_grid->title(r).startsWith(QLatin1String("Mobil")));
}

void TestRefreshCycle::offlineKeepsLinksAndState()
{
    serveAll(2);
    QVERIFY(runRefresh());
    const QStringList links = m_grid->links();
    const auto tops = m_refresh->LastTopHeadline();
    const int requests = m_server->requestCount();

    OnlineCheck::setOverride([] { return false; });
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 0);
    QCOMPARE(m_grid->headerText(), Header35);
    QVERIFY(!m_grid->headerFixed());
    QCOMPARE(m_grid->links(), links);
    QCOMPARE(m_refresh->LastTopHeadline(), tops);
    QCOMPARE(m_host->statusTexts.size(), 1);
    QCOMPARE(m_host->announcements, 1);
    QCOMPARE(m_server->requestCount(), requests);
    QCOMPARE(m_host->busyDepth, 0);
}

void TestRefreshCycle::badSourceLosesNothingElse_data()
{
    QTest::addColumn<int>("kind");
    // 0 body, 1 status, 2 silent, 3 redirect loop, 4 huge stream
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("malformed xml") << 0 << QByteArray("<rdf:RDF><channel><item><title>x</rdf:RDF>") << 200;
    QTest::newRow("html error page") << 0 << QByteArray("<html><body><h1>Wartung</h1><p>Bald wieder da<br></body></html>") << 200;
    QTest::newRow("empty body") << 0 << QByteArray() << 200;
    QTest::newRow("no root element") << 0 << QByteArray("<?xml version=\"1.0\"?>\n<!-- nichts -->\n") << 200;
    QTest::newRow("entity bomb") << 0 << fixtures::entityBomb() << 200;
    QTest::newRow("404") << 1 << QByteArray("nicht da") << 404;
    QTest::newRow("500") << 1 << QByteArray("kaputt") << 500;
    QTest::newRow("never answers") << 2 << QByteArray() << 0;
    QTest::newRow("redirect loop") << 3 << QByteArray() << 302;
    QTest::newRow("50 MB body") << 4 << QByteArray() << 200;
}

void TestRefreshCycle::badSourceLosesNothingElse()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    serveAll(2);
    const QString golemPath = sourceInfo(nsGolem).path;
    TestHttpServer::Response response;
    switch (kind) {
    case 0:
        response.body = body;
        break;
    case 1:
        response.status = status;
        response.body = body;
        break;
    case 2:
        response.neverAnswer = true;
        break;
    case 3:
        break;
    case 4:
        response.streamBytes = 50LL * 1024 * 1024;
        break;
    }
    if (kind == 3)
        m_server->setRedirect(golemPath, m_server->url(golemPath).toString());
    else
        m_server->setRoute(golemPath, response);

    FetchLimits limits;
    limits.timeoutMs = 1500;   // the silent server must not hold the test for the full limit
    m_refresh->fetcher().setLimits(limits);
    m_host->options.ircSupport = true;

    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 10);
    QStringList titles;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        titles << m_grid->title(r);
    QCOMPARE(titles, (QStringList{QStringLiteral("Heise 1"), QStringLiteral("Heise 2"), QStringLiteral("Security 1"),
                                  QStringLiteral("Security 2"), QStringLiteral("Mobil 1"), QStringLiteral("Mobil 2"),
                                  QStringLiteral("PCWelt 1"), QStringLiteral("PCWelt 2"), QStringLiteral("CB 1"),
                                  QStringLiteral("CB 2")}));
    QCOMPARE(m_grid->links().size(), 10);
    QVERIFY(!m_refresh->lastErrors()[nsGolem].isEmpty());
    QVERIFY(m_refresh->lastErrors()[nsPcwelt].isEmpty());
    QCOMPARE(m_refresh->LastTopHeadline()[nsGolem], QStringLiteral("x"));
    QCOMPARE(m_host->ircLines.size(), 5);
    QCOMPARE(m_host->statusTexts.size(), 1);
    QCOMPARE(m_host->navigations.size(), 1);
    QCOMPARE(m_host->announcements, 1);
    if (kind == 4)
        QVERIFY(m_server->bytesSent(golemPath) < 20LL * 1024 * 1024);
}

void TestRefreshCycle::itemsWithoutTitleOrLink()
{
    for (const SourceFixture &f : sourceFixtures())
        m_host->options.subscribed[f.source] = f.source == nsHeise;
    // An item about HTTP, one with an https link, one without link, one whose text begins with the link.
    m_server->setBody(sourceInfo(nsHeise).path,
                      fixtures::rdf({{QStringLiteral("Kein Link"), QStringLiteral("irgendwo")},
                                     {QStringLiteral("Neues HTTP/3-Modul für Webserver"), QStringLiteral("http://www.heise.de/a")},
                                     {QStringLiteral("Umzug auf TLS"), QStringLiteral("https://www.heise.de/b")},
                                     {QString(), QStringLiteral("http://www.heise.de/c")}}));
    QVERIFY(runRefresh());
    // The linkless first item is the top headline although it is not listed. An
    // RDF item is read as one text, so its title runs into the link text.
    QCOMPARE(m_refresh->LastTopHeadline()[nsHeise], QStringLiteral("Kein Linkirgendwo"));
    QCOMPARE(m_host->announcements, 1);
    QCOMPARE(m_grid->rowCount(), 2);
    QCOMPARE(m_grid->title(0), QStringLiteral("Neues HTTP/3-Modul für Webserver"));
    QCOMPARE(m_grid->title(1), QStringLiteral("Umzug auf TLS"));
    QCOMPARE(m_grid->links(), (QStringList{QStringLiteral("www.heise.de/a"), QStringLiteral("https://www.heise.de/b")}));

    // A top item with an empty title replaces the stored one and counts as a change.
    m_server->setBody(sourceInfo(nsHeise).path, fixtures::rdf({{QString(), QStringLiteral("http://www.heise.de/c")}}));
    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->LastTopHeadline()[nsHeise], QString());
    QCOMPARE(m_host->announcements, 2);
    QCOMPARE(m_grid->rowCount(), 0);
    QVERIFY(!m_grid->headerFixed());
}

void TestRefreshCycle::linksWithoutWebHostAreNotListed()
{
    for (const SourceFixture &f : sourceFixtures())
        m_host->options.subscribed[f.source] = f.source == nsCbase;
    m_host->db = true;
    m_host->options.ircSupport = true;
    // The local paths exist, so a view that took them as files would show them.
    m_server->setBody(sourceInfo(nsCbase).path,
                      fixtures::rss({{QStringLiteral("Passwörter"), QStringLiteral("http:///etc/passwd")},
                                     {QStringLiteral("Ordner"), QStringLiteral("http:///root/")},
                                     {QStringLiteral("Fremdes Schema"), QStringLiteral("http://file:///etc/hosts")},
                                     {QStringLiteral("Echt"), QStringLiteral("http://www.computerbase.de/1")}}));
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 1);
    QCOMPARE(m_grid->title(0), QStringLiteral("Echt"));
    QCOMPARE(m_grid->links(), QStringList{QStringLiteral("www.computerbase.de/1")});
    QCOMPARE(m_host->archived, QStringList{QStringLiteral("c|Echt|www.computerbase.de/1")});
    // The top item still counts as the top headline, like an item without link.
    QCOMPARE(m_refresh->LastTopHeadline()[nsCbase], QStringLiteral("Passwörter"));
    QCOMPARE(m_host->ircLines, QStringList{QStringLiteral("KivoVorlix: Passwörter ")});
}

void TestRefreshCycle::singleHeadlineKeepsHeaderFixed()
{
    for (const SourceFixture &f : sourceFixtures())
        m_host->options.subscribed[f.source] = f.source == nsCbase;
    m_server->setBody(sourceInfo(nsCbase).path,
                      fixtures::rss({{QStringLiteral("Einzige"), QStringLiteral("http://www.computerbase.de/1")}}));
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 1);
    QVERIFY(m_grid->headerFixed());
    QCOMPARE(m_grid->link(0), QStringLiteral("www.computerbase.de/1"));
}

void TestRefreshCycle::refreshWhileRunningStartsNoSecond()
{
    serveAll(2);
    TestHttpServer::Response slow;
    slow.body = feedFor(sourceFixtures().at(0), 2);
    slow.delayMs = 400;
    m_server->setRoute(sourceInfo(nsHeise).path, slow);

    QSignalSpy done(m_refresh.get(), &RefreshCycle::refreshFinished);
    m_refresh->setOptions(m_host->options);
    QVERIFY(m_refresh->RefreshNews());
    QVERIFY(m_refresh->isRunning());
    QVERIFY(!m_refresh->RefreshNews());
    QVERIFY(done.wait(20000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(m_server->hits(sourceInfo(nsHeise).path), 1);
    QCOMPARE(m_grid->rowCount(), 12);
    QVERIFY(!m_refresh->isRunning());
}

void TestRefreshCycle::startPageRule_data()
{
    QTest::addColumn<bool>("ownHp");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("own");
    QTest::newRow("own page, trimmed") << true << QStringLiteral("  http://intranet.example/start ") << true;
    QTest::newRow("own page option with empty address") << true << QString() << false;
    QTest::newRow("address ignored without option") << false << QStringLiteral("http://intranet.example/") << false;
}

void TestRefreshCycle::startPageRule()
{
    QFETCH(bool, ownHp);
    QFETCH(QString, url);
    QFETCH(bool, own);
    serveAll(1);
    m_host->options.ownHomePage = ownHp;
    m_host->options.ownHomePageAddress = url;
    QVERIFY(runRefresh());
    QCOMPARE(m_host->navigations.size(), 1);
    QCOMPARE(m_host->navigations.first(), own ? url.trimmed() : m_refresh->endpoints().ProductHomePage);
}

QTEST_GUILESS_MAIN(TestRefreshCycle)

void TestRefreshCycle::failedSourcesAreNamed_data()
{
    QTest::addColumn<int>("golem");
    QTest::addColumn<int>("pcwelt");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("golemReason");   // part of Golem's reason; empty: any
    QTest::addColumn<int>("rows");

    QTest::newRow("404") << int(NotFound) << int(Intact) << QStringLiteral("Golem nicht erreichbar")
                         << QStringLiteral("HTTP-Fehler 404") << 10;
    QTest::newRow("unreadable") << int(Unreadable) << int(Intact) << QStringLiteral("Golem nicht lesbar")
                                << QString() << 10;
    QTest::newRow("silent") << int(Silent) << int(Intact) << QStringLiteral("Golem nicht erreichbar")
                            << QStringLiteral("keine Antwort seit 0,5 s") << 10;
    QTest::newRow("two") << int(NotFound) << int(Unreadable)
                         << QStringLiteral("Golem nicht erreichbar, PCWelt nicht lesbar")
                         << QStringLiteral("HTTP-Fehler 404") << 8;
}

void TestRefreshCycle::failedSourcesAreNamed()
{
    QFETCH(int, golem);
    QFETCH(int, pcwelt);
    QFETCH(QString, note);
    QFETCH(QString, golemReason);
    QFETCH(int, rows);

    serveAll(2);
    breakFeed(nsGolem, golem);
    breakFeed(nsPcwelt, pcwelt);
    lowerIdleLimit(500);
    QVERIFY(runRefresh());

    QCOMPARE(m_grid->rowCount(), rows);
    QCOMPARE(m_grid->title(0), QStringLiteral("Heise 1"));
    QCOMPARE(m_grid->title(rows - 1), QStringLiteral("CB 2"));
    QCOMPARE(m_refresh->failedSourcesNote(), note);
    QCOMPARE(m_host->statusTexts, QStringList{m_refresh->LastRefreshText() + QStringLiteral(" – ") + note});
    QVERIFY(m_refresh->LastRefreshText().startsWith(QLatin1String("Last Refresh: ")));

    // The tooltip gives each failed source with the refresh's own reason.
    const auto &errors = m_refresh->lastErrors();
    QVERIFY(!errors[nsGolem].isEmpty());
    if (!golemReason.isEmpty())
        QVERIFY2(errors[nsGolem].contains(golemReason), qPrintable(errors[nsGolem]));
    QStringList reasons{QStringLiteral("Golem: ") + errors[nsGolem]};
    if (pcwelt != Intact) {
        QVERIFY(!errors[nsPcwelt].isEmpty());
        reasons << QStringLiteral("PCWelt: ") + errors[nsPcwelt];
    }
    QCOMPARE(m_host->statusHints, QStringList{reasons.join(QLatin1Char('\n'))});
    QCOMPARE(m_refresh->failedSourcesHint(), reasons.join(QLatin1Char('\n')));
    QCOMPARE(m_host->listings, 1);
    QCOMPARE(m_host->navigations.size(), 1);

    // Once the feed is back, the note is gone.
    serveAll(2);
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 12);
    QCOMPARE(m_host->statusTexts.last(), m_refresh->LastRefreshText());
    QCOMPARE(m_host->statusHints.last(), QString());
}

void TestRefreshCycle::everyFeedFailingKeepsTheList_data()
{
    QTest::addColumn<int>("breakage");
    QTest::newRow("404") << int(NotFound);
    QTest::newRow("unreadable") << int(Unreadable);
    QTest::newRow("silent") << int(Silent);
}

void TestRefreshCycle::everyFeedFailingKeepsTheList()
{
    QFETCH(int, breakage);

    serveAll(2);
    m_host->options.ircSupport = true;
    QVERIFY(runRefresh());
    const QStringList links = m_grid->links();
    QStringList titles;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        titles << m_grid->title(r);
    QCOMPARE(titles.size(), 12);
    const QString lastRefresh = m_refresh->LastRefreshText();
    const auto tops = m_refresh->LastTopHeadline();
    const int ircLines = m_host->ircLines.size();
    m_host->statusTexts.clear();
    m_host->statusHints.clear();
    m_host->listings = 0;
    m_host->announcements = 0;

    // Fresh items that would be announced, had they come.
    for (const SourceFixture &f : sourceFixtures())
        breakFeed(f.source, breakage);
    lowerIdleLimit(500);
    QSignalSpy finished(m_refresh.get(), &RefreshCycle::refreshFinished);
    QVERIFY(runRefresh());
    QCOMPARE(finished.count(), 1);

    QStringList after;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        after << m_grid->title(r);
    QCOMPARE(after, titles);
    QCOMPARE(m_grid->links(), links);
    QCOMPARE(m_grid->headerText(), Header35);
    QVERIFY(m_grid->headerFixed());
    QCOMPARE(m_refresh->LastRefreshText(), lastRefresh);
    QCOMPARE(m_refresh->LastTopHeadline(), tops);
    QCOMPARE(m_host->statusTexts,
             QStringList{m_refresh->statusWithNote(QStringLiteral("Aktualisierung fehlgeschlagen: keine Quelle erreichbar"))});
    QStringList reasons;
    for (const SourceFixture &f : sourceFixtures()) {
        QVERIFY(!m_refresh->lastErrors()[f.source].isEmpty());
        reasons << sourceInfo(f.source).title + QStringLiteral(": ") + m_refresh->lastErrors()[f.source];
    }
    QCOMPARE(m_host->statusHints, QStringList{reasons.join(QLatin1Char('\n'))});
    QCOMPARE(m_host->listings, 0);
    QCOMPARE(m_host->announcements, 0);
    QCOMPARE(m_host->ircLines.size(), ircLines);
    QCOMPARE(m_host->navigations.size(), 1);
    QCOMPARE(m_host->busyDepth, 0);

    // The next refresh tries again.
    serveAll(3);
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 18);
    QCOMPARE(m_host->listings, 1);
    QCOMPARE(m_host->statusTexts.last(), m_refresh->LastRefreshText());
}

void TestRefreshCycle::firstRefreshFailingOpensNothing()
{
    // No route: every feed answers 404.
    m_host->options.ircSupport = true;
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 0);
    QCOMPARE(m_refresh->LastRefreshText(), QString());
    QCOMPARE(m_host->statusTexts, QStringList{QStringLiteral("Aktualisierung fehlgeschlagen: keine Quelle erreichbar")});
    QCOMPARE(m_host->statusHints.size(), 1);
    QCOMPARE(m_host->statusHints.first().count(QLatin1Char('\n')), NewsSourceCount - 1);
    QVERIFY(m_host->statusHints.first().contains(QLatin1String("Computerbase: HTTP-Fehler 404")));
    QVERIFY(m_host->navigations.isEmpty());
    QVERIFY(m_refresh->HomePagePending());
    QCOMPARE(m_host->announcements, 0);
    QVERIFY(m_host->ircLines.isEmpty());
    QCOMPARE(m_host->listings, 0);

    // The start page waits for the first refresh that brings something.
    serveAll(1);
    QVERIFY(runRefresh());
    QCOMPARE(m_host->navigations, QStringList{m_refresh->endpoints().ProductHomePage});
    QCOMPARE(m_grid->rowCount(), 6);
    QCOMPARE(m_host->announcements, 1);
}

void TestRefreshCycle::silentSourceIsGivenUpAfterTenSeconds()
{
    // The limits as they ship: 30 s for a download, 10 s of silence.
    QCOMPARE(m_refresh->fetcher().limits().timeoutMs, 30000);
    QCOMPARE(m_refresh->fetcher().limits().idleTimeoutMs, 10000);
    serveAll(2);
    breakFeed(nsGolem, Silent);

    // runRefresh gives up after 20 s, well before the whole download's limit.
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 10);
    QVERIFY2(m_refresh->lastErrors()[nsGolem].endsWith(QLatin1String("keine Antwort seit 10 s")),
             qPrintable(m_refresh->lastErrors()[nsGolem]));
    QCOMPARE(m_refresh->failedSourcesNote(), QStringLiteral("Golem nicht erreichbar"));
    QCOMPARE(m_host->listings, 1);
}

void TestRefreshCycle::slowSteadyFeedCompletes_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("chunkDelayMs");
    QTest::newRow("small bits often") << 40 << 150;
    QTest::newRow("larger bits rarely") << 80 << 350;
}

void TestRefreshCycle::slowSteadyFeedCompletes()
{
    QFETCH(int, chunkSize);
    QFETCH(int, chunkDelayMs);

    serveAll(2);
    const SourceFixture &golem = sourceFixtures().at(3);
    QCOMPARE(golem.source, nsGolem);
    TestHttpServer::Response slow;
    slow.body = feedFor(golem, 2);
    slow.streamBytes = slow.body.size();
    slow.chunkSize = chunkSize;
    slow.chunkDelayMs = chunkDelayMs;
    // Altogether the feed takes several times the silence allowed.
    const qint64 pauses = (slow.body.size() + chunkSize - 1) / chunkSize - 1;
    const int idleMs = 1000;
    QVERIFY2(pauses * chunkDelayMs > 2 * idleMs, qPrintable(QString::number(pauses)));
    m_server->setRoute(sourceInfo(nsGolem).path, slow);
    lowerIdleLimit(idleMs);

    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->lastErrors()[nsGolem], QString());
    QCOMPARE(m_grid->rowCount(), 12);
    QCOMPARE(m_grid->title(6), QStringLiteral("Golem 1"));
    QCOMPARE(m_refresh->failedSourcesNote(), QString());
    QCOMPARE(m_server->bytesSent(sourceInfo(nsGolem).path), slow.body.size());
}

#include "tst_refreshcycle.moc"
