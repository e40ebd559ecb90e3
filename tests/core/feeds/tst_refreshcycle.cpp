/*
 * Runs a RefreshCycle against a test HTTP server that plays the news feeds, and checks what
 * reaches the grid, the archive, the status bar, the IRC lines and the start page. A test puts
 * feed bodies on the server, sets options on the host, runs a refresh and then compares what the
 * host recorded with the grid and the refresh's own state. The host's records add up over the
 * refreshes within a test, so later expectations include the earlier ones. Tests that must act
 * while a refresh is under way call setOptions and RefreshNews themselves and wait on a spy for
 * refreshFinished; the others go through runRefresh.
 */
#include "refreshrig.h"

#include <QScopeGuard>
#include <QThreadPool>

#include <QSignalSpy>
#include <QtTest>

using namespace kivo;
using namespace refreshrig;

// Qt Test finds the test functions through the meta-object, so they must stay private slots. A
// function ending in _data fills the table for the function of the same name, which then runs once
// per row.
class TestRefreshCycle : public RefreshTestBase
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function and each data row, so a test can
    // count on a refresh that has read nothing yet.
    void init();
    void cleanup();
    void listsEverySourceInCatalogueOrder();
    void readsWithASingleWorker();
    void topHeadlineChangesAreAnnouncedAndPosted();
    void freshHeadlinesAreWhatTheRefreshBeforeDidNotList();
    void archivesEveryListedHeadlineWhileConnected();
    void archiveProblemIsShownOncePerRefresh();
    void headlinesWaitForAnArchiveBeingOpened_data();
    void headlinesWaitForAnArchiveBeingOpened();
    void unsubscribedSourceIsNotLoaded();
    void badSourceLosesNothingElse_data();
    void badSourceLosesNothingElse();
    void itemsWithoutTitleOrLink();
    void linksWithoutWebHostAreNotListed();
    void singleHeadlineKeepsHeaderFixed();
    void refreshWhileRunningStartsNoSecond();
    void startPageRule_data();
    void startPageRule();
};

void TestRefreshCycle::init()
{
    setUpRig();
}

void TestRefreshCycle::cleanup()
{
    tearDownRig();
}

// The expected rows are built from the same fixtures that serveAll serves, source after source, so
// a changed order shows up as well as a missing row.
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
    // Six sources with three items each.
    QCOMPARE(m_grid->rowCount(), 18);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        QCOMPARE(m_grid->title(r), expectedTitles.at(r));
    QCOMPARE(m_grid->links(), expectedLinks);
    // The header counts as fixed as soon as there is a row; a grid without rows reports false.
    QVERIFY(m_grid->headerFixed());
    // The pairing of rows and links holds for every row.
    QCOMPARE(m_grid->link(3), QStringLiteral("www.heise.de/security/news/meldung/1.html"));

    // One refresh writes one status text. With no failed source and no archive problem it is
    // exactly LastRefreshText, and the hint and the note are empty.
    QCOMPARE(m_host->statusTexts.size(), 1);
    QVERIFY(m_host->statusTexts.first().startsWith(QLatin1String("Last Refresh: ")));
    QCOMPARE(m_refresh->LastRefreshText(), m_host->statusTexts.first());
    QCOMPARE(m_host->statusHints.first(), QString());
    QCOMPARE(m_refresh->failedSourcesNote(), QString());
    // The first successful refresh opens the start page, after which it is no longer pending.
    QCOMPARE(m_host->navigations, QStringList{m_refresh->endpoints().ProductHomePage});
    QVERIFY(!m_refresh->HomePagePending());
    // A depth of 0 shows that each busy call was matched by its end, and a maximum of 1 that the
    // calls were not nested.
    QCOMPARE(m_host->busyDepth, 0);
    QCOMPARE(m_host->maxBusyDepth, 1);
    QCOMPARE(m_server->lastHeader("User-Agent").isEmpty(), false);
}

void TestRefreshCycle::readsWithASingleWorker()
{
    // A machine with one processor gives the shared pool one thread; the
    // feeds are still read, and a second refresh in the process (another
    // cycle) does not stall the first.
    QThreadPool *pool = QThreadPool::globalInstance();
    // The pool is shared by the whole process, so the old thread count is put back by the guard.
    // That also works when a failing QVERIFY returns early; otherwise later tests would run with
    // one thread.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
    serveAll(3);
    HeadlineGridModel otherGrid;
    // The second cycle shares the host but has its own grid, so the two lists can be compared at
    // the end.
    RefreshCycle other(*m_host, otherGrid);
    other.setEndpoints(m_refresh->endpoints());
    // The spy is set up before the start, as a signal sent earlier would be lost to it.
    QSignalSpy otherDone(&other, &RefreshCycle::refreshFinished);
    QVERIFY(other.RefreshNews());
    QVERIFY(runRefresh());
    // The other cycle may finish while runRefresh is still waiting for the first. Its signal is
    // then already counted, and waiting for another one would run into the timeout; hence the
    // count is looked at first.
    QVERIFY(otherDone.count() == 1 || otherDone.wait(20000));
    QCOMPARE(m_grid->rowCount(), 18);
    QCOMPARE(otherGrid.titles(), m_grid->titles());
}

void TestRefreshCycle::topHeadlineChangesAreAnnouncedAndPosted()
{
    serveAll(2);
    m_host->options.ircSupport = true;
    QVERIFY(runRefresh());
    // The first refresh finds every source changed: one line each, in order.
    QCOMPARE(m_host->announcements, 1);
    // A source not read before has a different stored top headline, so all six count as changed.
    // They still share a single announcement.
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
    // Reduces the changed tops to their sources, keeping the order, so that a comparison checks
    // both which sources changed and in what sequence.
    auto sourcesOf = [](const FreshHeadlines &fresh) {
        QList<NewsSource> sources;
        for (const FreshHeadlines::Top &top : fresh.changedTops)
            sources << top.source;
        return sources;
    };
    // The first refresh finds everything new, every source's top changed.
    serveAll(2);
    QVERIFY(runRefresh());
    // This is a reference into the refresh, so it is read before the next refresh runs; the later
    // checks fetch the result anew.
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
    // The two known items stay below the new one. The feed has three items, two of them listed
    // before, which leaves one new headline.
    m_server->setBody(sourceInfo(nsPcwelt).path,
                      fixtures::rss(
                          QList<fixtures::Item>{{QStringLiteral("Neu"), QStringLiteral("http://www.pcwelt.de/neu")}}
                          + pcwelt));
    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->freshHeadlines().newCount, 1);
    QCOMPARE(sourcesOf(m_refresh->freshHeadlines()), QList<NewsSource>{nsPcwelt});
    QCOMPARE(m_refresh->freshHeadlines().changedTops.first().headline.title, QStringLiteral("Neu"));

    // A source that could not be read once finds its old headlines not new
    // when it is back.
    TestHttpServer::Response broken;
    // Golem fails for one refresh. Its headlines drop out of the list meanwhile, yet must be
    // remembered, or they would count as new on their return.
    broken.status = 500;
    m_server->setRoute(sourceInfo(nsGolem).path, broken);
    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->freshHeadlines().newCount, 0);
    // Golem comes back with items 1 to 3. Items 1 and 2 are known from before the failure, and the
    // top is still "Golem 1", so no top has changed.
    m_server->setBody(sourceInfo(nsGolem).path, feedFor(sourceFixtures().at(nsGolem), 3));
    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->freshHeadlines().newCount, 1); // only "Golem 3"
    QVERIFY(m_refresh->freshHeadlines().changedTops.isEmpty());
}

// Archiving does not depend on a headline being new: the second refresh finds the same feeds as
// the first, but now that the archive is connected it hands over all 12 headlines.
void TestRefreshCycle::archivesEveryListedHeadlineWhileConnected()
{
    serveAll(2);
    QVERIFY(runRefresh());
    QVERIFY(m_host->archived.isEmpty());

    m_host->db = true;
    QVERIFY(runRefresh());
    QCOMPARE(m_host->archived.size(), 12);
    // An entry is the source's letter, the title and the link as the grid shows it, joined by "|".
    // With two items per source, index 2 is the first entry of the second source.
    QCOMPARE(m_host->archived.at(0), QStringLiteral("n|Heise 1|www.heise.de/newsticker/meldung/1.html"));
    QCOMPARE(m_host->archived.at(2), QStringLiteral("s|Security 1|www.heise.de/security/news/meldung/1.html"));
    QString letters;
    for (const QString &entry : m_host->archived)
        letters += entry.at(0);
    // Two letters per source in catalogue order, so the archive receives the headlines in the
    // order of the list.
    QCOMPARE(letters, QStringLiteral("nnssmmggppcc"));
}

void TestRefreshCycle::archiveProblemIsShownOncePerRefresh()
{
    serveAll(2);
    m_host->db = true;
    // The problem stays set for the whole refresh, so with 12 headlines to archive it could be
    // reported 12 times.
    m_host->archiveProblem = QStringLiteral("Archiv: Datenträger voll");
    QVERIFY(runRefresh());
    // The headlines stay listed; the status bar says it once, after the time.
    QCOMPARE(m_grid->rowCount(), 12);
    const QString expected = m_refresh->LastRefreshText() + QStringLiteral("         - Archiv: Datenträger voll");
    QCOMPARE(m_host->statusTexts.last(), expected);
    // Looking at the last text alone would miss a repeated message, so equal texts are counted
    // too.
    QCOMPARE(m_host->statusTexts.count(expected), 1);
    QCOMPARE(m_refresh->lastArchiveProblem(), QStringLiteral("Archiv: Datenträger voll"));

    m_host->archiveProblem.clear();
    // The next refresh without a problem must clear the stored one, otherwise the status bar would
    // go on showing it.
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

// Started without runRefresh, because the archive's state has to change between the listing and
// the end of the refresh.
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
    // Keeps the event loop running a little longer, so that a refresh that ended too early, or
    // archived too early, has the chance to show it before the next two checks.
    QTest::qWait(200);
    QCOMPARE(done.count(), 0);
    QVERIFY(m_host->archived.isEmpty());
    // Both fields are set before the event loop runs again, so the refresh sees the finished
    // opening together with its outcome.
    m_host->pending = false;
    m_host->db = opens;
    QVERIFY(done.wait(10000));
    // If the archive could not be opened the refresh must still finish, just without archiving;
    // waiting on would block later refreshes.
    QCOMPARE(m_host->archived.size(), opens ? 12 : 0);
}

// Unsubscribing has to act before the download: the server sees no request, and no rows are
// listed. The remaining five sources give 10 rows.
void TestRefreshCycle::unsubscribedSourceIsNotLoaded()
{
    serveAll(2);
    m_host->options.subscribed[nsMobil] = false;
    QVERIFY(runRefresh());
    QCOMPARE(m_server->hits(sourceInfo(nsMobil).path), 0);
    // "x" is what the refresh holds for a source whose feed it has not read yet. A real title
    // differs from it, which is why a first reading counts as a change.
    QCOMPARE(m_refresh->LastTopHeadline()[nsMobil], QStringLiteral("x"));
    QCOMPARE(m_grid->rowCount(), 10);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        QVERIFY(!m_grid->title(r).startsWith(QLatin1String("Mobil")));
}

void TestRefreshCycle::badSourceLosesNothingElse_data()
{
    QTest::addColumn<int>("kind");
    // 0 body, 1 status, 2 silent, 3 redirect loop, 4 huge stream
    QTest::addColumn<QByteArray>("body");
    // Used by kind 1 alone. In the other rows the value merely fills the column; the 302 of the
    // redirect loop, for instance, is not read.
    QTest::addColumn<int>("status");
    QTest::newRow("malformed xml") << 0 << QByteArray("<rdf:RDF><channel><item><title>x</rdf:RDF>") << 200;
    QTest::newRow("html error page") << 0
                                     << QByteArray("<html><body><h1>Wartung</h1><p>Bald wieder da<br></body></html>")
                                     << 200;
    QTest::newRow("empty body") << 0 << QByteArray() << 200;
    QTest::newRow("no root element") << 0 << QByteArray("<?xml version=\"1.0\"?>\n<!-- nichts -->\n") << 200;
    QTest::newRow("entity bomb") << 0 << fixtures::entityBomb() << 200;
    QTest::newRow("404") << 1 << QByteArray("nicht da") << 404;
    QTest::newRow("500") << 1 << QByteArray("kaputt") << 500;
    QTest::newRow("never answers") << 2 << QByteArray() << 0;
    QTest::newRow("redirect loop") << 3 << QByteArray() << 302;
    QTest::newRow("50 MB body") << 4 << QByteArray() << 200;
}

// Golem is broken in one of ten ways while the other five sources are served intact. Whatever the
// way, the outcome must be the same: 10 rows, an error for Golem and an otherwise normal refresh.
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
    // Nothing to prepare here, as the redirect is set below with a call of its own and this
    // response is not used.
    case 3:
        break;
    case 4:
        response.streamBytes = 50LL * 1024 * 1024;
        break;
    }
    // The route redirects to its own address, so following it would go on without end if the
    // fetcher set no bound.
    if (kind == 3)
        m_server->setRedirect(golemPath, m_server->url(golemPath).toString());
    else
        m_server->setRoute(golemPath, response);

    // Replaces the whole set of limits; those not named here get their defaults. It must happen
    // before the refresh starts its downloads.
    FetchLimits limits;
    limits.timeoutMs = 1500; // the silent server must not hold the test for the full limit
    m_refresh->fetcher().setLimits(limits);
    m_host->options.ircSupport = true;

    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 10);
    QStringList titles;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        titles << m_grid->title(r);
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators between macro arguments.
    QCOMPARE(titles, (QStringList{QStringLiteral("Heise 1"), QStringLiteral("Heise 2"), QStringLiteral("Security 1"),
                                  QStringLiteral("Security 2"), QStringLiteral("Mobil 1"), QStringLiteral("Mobil 2"),
                                  QStringLiteral("PCWelt 1"), QStringLiteral("PCWelt 2"), QStringLiteral("CB 1"),
                                  QStringLiteral("CB 2")}));
    QCOMPARE(m_grid->links().size(), 10);
    QVERIFY(!m_refresh->lastErrors()[nsGolem].isEmpty());
    QVERIFY(m_refresh->lastErrors()[nsPcwelt].isEmpty());
    QCOMPARE(m_refresh->LastTopHeadline()[nsGolem], QStringLiteral("x"));
    // Five sources were read for the first time and give a line each. Golem's stored headline is
    // still "x", so it has no change to post.
    QCOMPARE(m_host->ircLines.size(), 5);
    QCOMPARE(m_host->statusTexts.size(), 1);
    QCOMPARE(m_host->navigations.size(), 1);
    QCOMPARE(m_host->announcements, 1);
    // The server offers 52,428,800 bytes. Having sent fewer than 20,971,520 shows that the fetcher
    // broke off the download instead of reading it all and rejecting it afterwards.
    if (kind == 4)
        QVERIFY(m_server->bytesSent(golemPath) < 20LL * 1024 * 1024);
}

void TestRefreshCycle::itemsWithoutTitleOrLink()
{
    // Leaves Heise as the sole subscribed source, so the rows and announcements below come from
    // this one feed.
    for (const SourceFixture &f : sourceFixtures())
        m_host->options.subscribed[f.source] = f.source == nsHeise;
    // An item about HTTP, one with an https link, one without link, one whose text begins with the link.
    m_server->setBody(sourceInfo(nsHeise).path,
                      fixtures::rdf({{QStringLiteral("Kein Link"), QString()},
                                     {QStringLiteral("Neues HTTP/3-Modul für Webserver"),
                                      QStringLiteral("http://www.heise.de/a")},
                                     {QStringLiteral("Umzug auf TLS"), QStringLiteral("https://www.heise.de/b")},
                                     {QString(), QStringLiteral("http://www.heise.de/c")}}));
    QVERIFY(runRefresh());
    // The linkless first item is the top headline although it is not listed;
    // its title is its own title element, not the text of the whole item.
    QCOMPARE(m_refresh->LastTopHeadline()[nsHeise], QStringLiteral("Kein Link"));
    QCOMPARE(m_host->announcements, 1);
    // Two of the four items are listed: one falls out for its missing link, one for its missing
    // title.
    QCOMPARE(m_grid->rowCount(), 2);
    QCOMPARE(m_grid->title(0), QStringLiteral("Neues HTTP/3-Modul für Webserver"));
    QCOMPARE(m_grid->title(1), QStringLiteral("Umzug auf TLS"));
    QCOMPARE(m_grid->links(),
             (QStringList{QStringLiteral("www.heise.de/a"), QStringLiteral("https://www.heise.de/b")}));

    // A top item with an empty title replaces the stored one and counts as a change.
    m_server->setBody(sourceInfo(nsHeise).path, fixtures::rdf({{QString(), QStringLiteral("http://www.heise.de/c")}}));
    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->LastTopHeadline()[nsHeise], QString());
    QCOMPARE(m_host->announcements, 2);
    // A feed that was read but gives no row to list empties the grid. This differs from a refresh
    // in which no feed could be read, which keeps the old rows.
    QCOMPARE(m_grid->rowCount(), 0);
    QVERIFY(!m_grid->headerFixed());
}

void TestRefreshCycle::linksWithoutWebHostAreNotListed()
{
    for (const SourceFixture &f : sourceFixtures())
        m_host->options.subscribed[f.source] = f.source == nsCbase;
    // Archive and IRC are both on, so the test covers the other places a link could reach besides
    // the grid.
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
    // The title is posted, but the place of the link stays empty, which leaves the space at the
    // end of the line.
    QCOMPARE(m_host->ircLines, QStringList{QStringLiteral("KivoVorlix: Passwörter ")});
}

// The smallest list that is not empty: one row is enough for a fixed header, and its link must be
// paired with row 0.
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
    // The delay keeps the first refresh running long enough for the second call to meet it.
    slow.delayMs = 400;
    m_server->setRoute(sourceInfo(nsHeise).path, slow);

    // Options are handed over by hand before RefreshNews, as this test does not go through
    // runRefresh.
    QSignalSpy done(m_refresh.get(), &RefreshCycle::refreshFinished);
    m_refresh->setOptions(m_host->options);
    QVERIFY(m_refresh->RefreshNews());
    QVERIFY(m_refresh->isRunning());
    // A refused call returns false and leaves the running refresh alone. One finish signal and one
    // request for Heise's feed confirm that it was not queued either.
    QVERIFY(!m_refresh->RefreshNews());
    QVERIFY(done.wait(20000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(m_server->hits(sourceInfo(nsHeise).path), 1);
    QCOMPARE(m_grid->rowCount(), 12);
    QVERIFY(!m_refresh->isRunning());
}

// The own page is taken if the option is on and an address is given. In the other cases the
// product's page is opened.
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
    // A single item per source will do, but something must be read, since the start page is opened
    // by a refresh that succeeds.
    serveAll(1);
    m_host->options.ownHomePage = ownHp;
    m_host->options.ownHomePageAddress = url;
    QVERIFY(runRefresh());
    QCOMPARE(m_host->navigations.size(), 1);
    // The first row has blanks on both sides of the address, so the expected value is the trimmed
    // one.
    QCOMPARE(m_host->navigations.first(), own ? url.trimmed() : m_refresh->endpoints().ProductHomePage);
}

// Runs the tests with a QCoreApplication: they need an event loop for signals and network, but no
// display.
QTEST_GUILESS_MAIN(TestRefreshCycle)

#include "tst_refreshcycle.moc"
