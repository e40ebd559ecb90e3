/*
 * Runs a refresh of the news feeds against a local server and keeps what it reports for a test to
 * compare. RefreshTestBase owns the server, host, grid and cycle; feeds are placed on the server
 * by path, runRefresh() hands the host's options to the cycle and waits for it to finish, and
 * RecordingHost collects signals and archive calls on the way. The cycle is built on references to
 * host and grid, so both must outlive it.
 */
#pragma once

// What the refresh tests share: a loopback server serving the six feeds, a
// recording stand-in for the archive, the headline list and the refresh.

#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace refreshrig {

using namespace kivo;

// Stands in for the archive and records what the refresh reports; holds
// the options it runs with.
class RecordingHost : public RefreshArchive
{
public:
    // runRefresh() passes these on before each run, so a change made after that waits for the next
    // run.
    RefreshOptions options;
    bool db = false;
    bool pending = false;
    QString archiveProblem; // what endArchiving reports
    QStringList ircLines;
    QStringList archived; // "letter|title|link"
    int announcements = 0;
    QStringList navigations;
    QStringList statusTexts;
    QStringList statusHints;
    int listings = 0;
    // Counts nesting, not just the last state: balanced signals bring it back to 0, and two true
    // signals before a false one leave maxBusyDepth at 2.
    int busyDepth = 0;
    int maxBusyDepth = 0;

    bool DbConnected() const override { return db; }
    bool archivePending() const override { return pending; }
    QString endArchiving() override { return archiveProblem; }
    void ArchiveHeadline(QChar letter, const QString &title, const QString &link) override
    {
        archived << QString(letter) + QLatin1Char('|') + title + QLatin1Char('|') + link;
    }

    // Call it once per cycle, as a second call would record each signal twice. The cycle is the
    // context of the connections, so they end with it; the lambdas hold this host by plain
    // pointer.
    void watch(RefreshCycle &refresh)
    {
        QObject::connect(&refresh, &RefreshCycle::ircLine, &refresh, [this](const QString &line) { ircLines << line; });
        QObject::connect(&refresh, &RefreshCycle::topHeadlineChanged, &refresh, [this] { ++announcements; });
        QObject::connect(&refresh, &RefreshCycle::startPageRequested, &refresh,
                         [this](const QString &address) { navigations << address; });
        QObject::connect(&refresh, &RefreshCycle::statusText, &refresh,
                         [this](const QString &text, const QString &hint) {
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

// 35 blanks plus the 14 characters of the text, 49 in all.
inline const QString Header35 = QString(35, QLatin1Char(' ')) + QStringLiteral("News Meldungen");

struct SourceFixture
{
    NewsSource source;
    QString prefix;
    QString base;
};

inline const QList<SourceFixture> &sourceFixtures()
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

// The base of a refresh test: setUpRig() in init(), tearDownRig() in cleanup().
class RefreshTestBase : public QObject
{
protected:
    // How a test breaks a feed.
    enum Breakage { Intact, NotFound, Unreadable, Silent };

    // watch() is connected before a refresh can start, so no signal is missed. No feed is served
    // yet; a test calls serveAll() itself.
    void setUpRig()
    {
        OnlineCheck::setOverride([] { return true; });
        m_server = std::make_unique<TestHttpServer>();
        m_host = std::make_unique<RecordingHost>();
        m_grid = std::make_unique<HeadlineGridModel>();
        m_refresh = std::make_unique<RefreshCycle>(*m_host, *m_grid);
        m_host->watch(*m_refresh);
        FeedEndpoints e;
        // One server plays all the publishers, so feeds are told apart by path alone.
        e.HeiseHost = e.GolemHost = e.PcweltHost = e.CbaseHost = m_server->hostPort();
        e.ProductHomePage = m_server->url(QStringLiteral("/KivoVorlix")).toString();
        m_refresh->setEndpoints(e);
    }

    void tearDownRig()
    {
        // The cycle goes before the server it fetches from. Host and grid stay until the next
        // setUpRig() replaces them.
        m_refresh.reset();
        m_server.reset();
        // The override belongs to no rig object and would otherwise outlast the test.
        OnlineCheck::setOverride({});
    }

    QByteArray feedFor(const SourceFixture &f, int n) const
    {
        const auto items = fixtures::numbered(f.prefix, f.base, n);
        const NewsSourceInfo &info = sourceInfo(f.source);
        if (info.dialect == FeedDialect::Rss)
            return fixtures::rss(items);
        return fixtures::rdf(items, info.firstItemIndex == 2);
    }

    void serveAll(int itemsPerFeed = 3)
    {
        for (const SourceFixture &f : sourceFixtures())
            m_server->setBody(sourceInfo(f.source).path, feedFor(f, itemsPerFeed));
    }

    // Intact leaves the route as it is, so the feed from serveAll() stays in place.
    void breakFeed(NewsSource source, int breakage)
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
            // The closing rdf:RDF arrives while title, item and channel are still open, so the XML
            // is not well-formed although the status is left at its default.
            response.body = "<rdf:RDF><channel><item><title>x</rdf:RDF>";
            break;
        case Silent:
            response.neverAnswer = true;
            break;
        }
        m_server->setRoute(path, response);
    }

    // The whole download keeps its 30 s; only the silence allowed is shorter.
    void lowerIdleLimit(int idleMs)
    {
        // Starts from the defaults, not from the limits the fetcher has now.
        FetchLimits limits;
        limits.idleTimeoutMs = idleMs;
        m_refresh->fetcher().setLimits(limits);
    }

    bool runRefresh()
    {
        // The spy must exist before the refresh starts, or an early finish would go uncounted.
        QSignalSpy done(m_refresh.get(), &RefreshCycle::refreshFinished);
        m_refresh->setOptions(m_host->options);
        if (!m_refresh->RefreshNews())
            return false;
        // wait() only notices a new signal, so a finish during RefreshNews() has to be found by
        // the count first. False means no finish within 20 s.
        return done.count() > 0 || done.wait(20000);
    }

    // Members are destroyed in reverse order, so the cycle goes first even without tearDownRig().
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<HeadlineGridModel> m_grid;
    std::unique_ptr<RefreshCycle> m_refresh;
};

} // namespace refreshrig
