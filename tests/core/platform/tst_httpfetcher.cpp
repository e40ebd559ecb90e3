/*
 * Runs HttpFetcher against a small HTTP server on the loopback interface and checks what its
 * callback reports. A test sets up routes on the server, starts downloads through fetchInto, which
 * records the result and the number of calls in an Outcome, and waits in the event loop until the
 * count reaches one. It then compares the result with what the server logged: hits, headers, bytes
 * sent and open connections. Exactly one asynchronous callback per download is the rule behind
 * most tests; the exceptions are a destroyed context and a destroyed fetcher, where none may come.
 * The last test checks the server itself over a raw socket.
 */
#include "fetchrig.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>

using kivo::FetchLimits;
using kivo::FetchResult;
using kivo::HttpFetcher;
using namespace fetchrig;

Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

constexpr qint64 kMiB = 1024 * 1024;

} // namespace

class TestHttpFetcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deliversBodyWithUserAgent();
    void conditionalRequests();
    void failures_data();
    void failures();
    void sizeLimitBoundary_data();
    void sizeLimitBoundary();
    void redirectChains_data();
    void redirectChains();
    void refusedConnectionIsNetworkError();
    void parallelDownloads();
    void neverCallsBackSynchronously();
    void noCallbackAfterContextDestroyed();
    void abortAllFinishesEveryDownload();
    void destroyingFetcherCancelsPendingSilently();

    void testServerKeepAliveAndShutdown();

private:
    // One server serves the whole run; init() clears its routes and log, while tests that need to
    // destroy a server create their own.
    TestHttpServer m_server;
    ProxyEnvironment m_environment;
};

void TestHttpFetcher::init()
{
    // Downloads here go straight to the loopback server.
    m_environment.clear();
    // Runs before each test function and each data row, so hit counts and logged headers start
    // from nothing and a row cannot be answered by a route of the row before.
    m_server.clearRoutes();
    m_server.clearLog();
}

void TestHttpFetcher::cleanup()
{
    // Qt Test calls this after a failed test too, so the proxy settings removed in init() come
    // back in that case as well.
    m_environment.restore();
}

void TestHttpFetcher::deliversBodyWithUserAgent()
{
    const QByteArray body = feedXml("heise online News");
    m_server.setBody(QStringLiteral("/newsticker/heise.rdf"), body);

    HttpFetcher fetcher;
    fetcher.setUserAgent(QStringLiteral("KivoVorlix-Test/0.2"));
    // Declared after the fetcher and therefore destroyed before it. If a check fails early while a
    // download is pending, the fetcher's destructor must not call back into this dead object;
    // destroyingFetcherCancelsPendingSilently() checks that it stays silent.
    Outcome outcome;
    const QUrl url = m_server.url(QStringLiteral("/newsticker/heise.rdf"));
    fetchInto(fetcher, url, nullptr, &outcome);
    QCOMPARE(fetcher.pendingCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, WaitMs);

    const FetchResult &r = outcome.result;
    QVERIFY2(r.ok, qPrintable(r.errorText));
    QCOMPARE(r.httpStatus, 200);
    QCOMPARE(r.body, body);
    QVERIFY(r.errorText.isEmpty());
    QCOMPARE(r.url, url);
    QCOMPARE(r.finalUrl, url);
    QCOMPARE(fetcher.pendingCount(), 0);
    QCOMPARE(m_server.lastHeader("User-Agent"), QByteArray("KivoVorlix-Test/0.2"));
    QCOMPARE(m_server.hits(QStringLiteral("/newsticker/heise.rdf")), 1);

    // A second download goes to the network again and the first callback stays single.
    Outcome again;
    fetchInto(fetcher, url, nullptr, &again);
    QTRY_COMPARE_WITH_TIMEOUT(again.calls, 1, WaitMs);
    QVERIFY(again.result.ok);
    QCOMPARE(m_server.hits(QStringLiteral("/newsticker/heise.rdf")), 2);
    QCOMPARE(outcome.calls, 1);
}

void TestHttpFetcher::conditionalRequests()
{
    const QString path = QStringLiteral("/news/rss/news.xml");
    TestHttpServer::Response response = makeResponse(200, feedXml("PC-WELT"));
    response.addHeader("ETag", "W/\"a1\"");
    response.addHeader("Last-Modified", "Wed, 16 Dec 2026 08:00:00 GMT");
    m_server.setRoute(path, response);
    HttpFetcher fetcher;
    const QUrl url = m_server.url(path);

    // The first answer brings the validators.
    Outcome first;
    fetchInto(fetcher, url, nullptr, &first);
    QTRY_COMPARE_WITH_TIMEOUT(first.calls, 1, WaitMs);
    QVERIFY(first.result.ok);
    QVERIFY(!first.result.notModified);
    // The tag is expected exactly as sent, with the W/ prefix and the quotes, because it has to go
    // back to the server unchanged.
    QCOMPARE(first.result.validators.etag, QByteArray("W/\"a1\""));
    QCOMPARE(first.result.validators.lastModified, QByteArray("Wed, 16 Dec 2026 08:00:00 GMT"));
    QCOMPARE(m_server.lastHeader("If-None-Match"), QByteArray());

    // Sent back, they bring a 304: ok, no body.
    Outcome second;
    // Calls get() directly because fetchInto() has no parameter for validators. The route still
    // holds the 200 response, so the 304 is the server's answer to the validators sent along.
    fetcher.get(url, first.result.validators, nullptr, [&second](const FetchResult &result) {
        ++second.calls;
        second.result = result;
    });
    QTRY_COMPARE_WITH_TIMEOUT(second.calls, 1, WaitMs);
    QVERIFY2(second.result.ok, qPrintable(second.result.errorText));
    QVERIFY(second.result.notModified);
    QCOMPARE(second.result.httpStatus, 304);
    QCOMPARE(second.result.body, QByteArray());
    QCOMPARE(m_server.lastHeader("If-None-Match"), QByteArray("W/\"a1\""));
    QCOMPARE(m_server.lastHeader("If-Modified-Since"), QByteArray("Wed, 16 Dec 2026 08:00:00 GMT"));

    // A validator that would break the request line is not sent.
    Outcome broken;
    // The line break in the tag would end the If-None-Match header and start a second one, X-Evil.
    // Neither may reach the server, so the request becomes unconditional and the full answer comes
    // back instead of a 304.
    fetcher.get(url, kivo::FetchValidators{"\"a1\"\r\nX-Evil: 1", QByteArray()}, nullptr,
                [&broken](const FetchResult &result) {
                    ++broken.calls;
                    broken.result = result;
                });
    QTRY_COMPARE_WITH_TIMEOUT(broken.calls, 1, WaitMs);
    QVERIFY(broken.result.ok);
    QVERIFY(!broken.result.notModified);
    QCOMPARE(m_server.lastHeader("If-None-Match"), QByteArray());
    QCOMPARE(m_server.lastHeader("X-Evil"), QByteArray());

    // A 304 to a request that asked nothing has nothing to list.
    m_server.setRoute(path, makeResponse(304));
    Outcome unasked;
    fetchInto(fetcher, url, nullptr, &unasked);
    QTRY_COMPARE_WITH_TIMEOUT(unasked.calls, 1, WaitMs);
    // Without validators the caller has no earlier copy that the 304 could confirm, so an ok
    // result with an empty body would mislead it.
    QVERIFY(!unasked.result.ok);
    QVERIFY(!unasked.result.notModified);
    // reasonText is compared as a whole and so holds just the reason, whereas failures() expects
    // errorText to name the address as well.
    QCOMPARE(unasked.result.reasonText, QStringLiteral("unerwartete HTTP-Antwort 304"));
}

void TestHttpFetcher::failures_data()
{
    QTest::addColumn<TestHttpServer::Response>("response");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QString>("expectedText");

    const int normal = 30000;
    QTest::newRow("404") << makeResponse(404, "gibt es nicht") << normal << 404 << QStringLiteral("HTTP-Fehler 404");
    QTest::newRow("500") << makeResponse(500, "kaputt") << normal << 500 << QStringLiteral("HTTP-Fehler 500");

    TestHttpServer::Response loop = makeResponse(302);
    // Must match the row name: failures() serves each row under "/fail/" plus its tag, and only
    // the tag "loop" makes this route point at itself.
    loop.addHeader("Location", "/fail/loop");
    QTest::newRow("loop") << loop << normal << 302 << QStringLiteral("Zu viele Weiterleitungen");

    TestHttpServer::Response silent;
    // No status line arrives, so the expected status is 0 and the short 500 ms timeout has to end
    // the wait.
    silent.neverAnswer = true;
    QTest::newRow("silent") << silent << 500 << 0 << QStringLiteral("Zeitüberschreitung");

    // Bytes keep coming, so only the limit on the whole download can end it.
    TestHttpServer::Response trickle;
    // 64 bytes every 20 ms make about 1600 bytes in the 500 ms allowed, far below the 8 MiB limit,
    // so the size check cannot be what ends this row. The length is left out because an announced
    // 1000 MiB would be refused as too large before the time ran out.
    trickle.streamBytes = 1000 * kMiB;
    trickle.chunkSize = 64;
    trickle.chunkDelayMs = 20;
    trickle.omitContentLength = true;
    QTest::newRow("trickle") << trickle << 500 << 200 << QStringLiteral("Zeitüberschreitung");

    TestHttpServer::Response huge;
    huge.streamBytes = 50 * kMiB;
    QTest::newRow("huge") << huge << normal << 200 << QStringLiteral("größer als 8 MiB");

    TestHttpServer::Response hugeNoLength = huge;
    // Without a length the fetcher has nothing to judge in advance and must count the bytes as
    // they arrive.
    hugeNoLength.omitContentLength = true;
    QTest::newRow("hugeNoLength") << hugeNoLength << normal << 200 << QStringLiteral("größer als 8 MiB");

    // Announced far beyond the limit, then silent: only the announcement can end it early.
    TestHttpServer::Response announced = makeResponse(200, "<rss>");
    // If the announcement were ignored, this row would end after 10 seconds with the timeout text
    // and fail the comparison.
    announced.addHeader("Content-Length", QByteArray::number(50 * kMiB));
    QTest::newRow("announcedTooLarge") << announced << 10000 << 200 << QStringLiteral("größer als 8 MiB");

    TestHttpServer::Response hugeError = huge;
    // Both an error status and an oversized body apply here; the status must win, since it tells
    // the user more than the size of an error page.
    hugeError.status = 404;
    QTest::newRow("hugeErrorPage") << hugeError << normal << 404 << QStringLiteral("HTTP-Fehler 404");

    // The connection ends before the announced length arrived.
    TestHttpServer::Response truncated = makeResponse(200, "<rss><channel>");
    truncated.addHeader("Content-Length", "5000");
    // With the flag set the server adds no length of its own and ends the connection after the 14
    // bytes, so 4986 of the announced 5000 are missing. Status 200 alone must not make this a
    // success.
    truncated.omitContentLength = true;
    QTest::newRow("truncated") << truncated << normal << 200 << QStringLiteral("Netzwerkfehler");
}

void TestHttpFetcher::failures()
{
    QFETCH(TestHttpServer::Response, response);
    QFETCH(int, timeoutMs);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedText);

    const QString path = QStringLiteral("/fail/") + QString::fromLatin1(QTest::currentDataTag());
    m_server.setRoute(path, response);

    HttpFetcher fetcher;
    FetchLimits limits;
    limits.timeoutMs = timeoutMs;
    limits.maxBytes = 8 * kMiB;
    limits.maxRedirects = 5;
    fetcher.setLimits(limits);

    Outcome outcome;
    const QUrl url = m_server.url(path);
    fetchInto(fetcher, url, nullptr, &outcome);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, WaitMs);

    const FetchResult &r = outcome.result;
    QVERIFY(!r.ok);
    QCOMPARE(r.httpStatus, expectedStatus);
    // Holds for the 404 and 500 rows too, although the server did send a page with them: a failed
    // result carries no partial or error content.
    QVERIFY(r.body.isEmpty());
    QVERIFY2(r.errorText.contains(expectedText), qPrintable(r.errorText));
    QVERIFY2(r.errorText.contains(url.toDisplayString()), qPrintable(r.errorText));
    QCOMPARE(fetcher.pendingCount(), 0);

    // Selects the rows with a streamed body: trickle, huge, hugeNoLength and hugeErrorPage.
    if (response.streamBytes >= 0) {
        // The download was cut off, so the server never got to send everything.
        const qint64 sent = m_server.bytesSent(path);
        QVERIFY2(sent < response.streamBytes, qPrintable(QString::number(sent)));
        // A download that was cut off has to close its connection; the rest of the body would
        // otherwise still be under way on it.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.openConnections(), 0, WaitMs);
    }
    // The first request plus five followed redirects make 6 hits; the sixth 302 is the one
    // refused.
    if (QByteArray(QTest::currentDataTag()) == "loop")
        QCOMPARE(m_server.hits(path), limits.maxRedirects + 1);
}

void TestHttpFetcher::sizeLimitBoundary_data()
{
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<bool>("omitLength");
    QTest::addColumn<bool>("expectOk");

    // The limit is inclusive: 1000 bytes pass and 1001 fail, whether the size is announced or only
    // counted.
    QTest::newRow("at limit, with length") << 1000 << false << true;
    QTest::newRow("one over, with length") << 1001 << false << false;
    QTest::newRow("at limit, no length") << 1000 << true << true;
    QTest::newRow("one over, no length") << 1001 << true << false;
    // An empty body with status 200 is a success, so emptiness alone must not be taken for a
    // failure.
    QTest::newRow("empty") << 0 << false << true;
}

void TestHttpFetcher::sizeLimitBoundary()
{
    QFETCH(int, bodySize);
    QFETCH(bool, omitLength);
    QFETCH(bool, expectOk);

    TestHttpServer::Response response = makeResponse(200, QByteArray(bodySize, 'k'));
    response.omitContentLength = omitLength;
    m_server.setRoute(QStringLiteral("/size"), response);

    HttpFetcher fetcher;
    FetchLimits limits;
    limits.maxBytes = 1000;
    fetcher.setLimits(limits);
    QCOMPARE(fetcher.limits().maxBytes, qint64(1000));

    Outcome outcome;
    fetchInto(fetcher, m_server.url(QStringLiteral("/size")), nullptr, &outcome);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, WaitMs);

    const FetchResult &r = outcome.result;
    QCOMPARE(r.ok, expectOk);
    // The status is kept even when the size check fails, so 200 does not imply ok.
    QCOMPARE(r.httpStatus, 200);
    if (expectOk) {
        QCOMPARE(r.body, response.body);
        QVERIFY(r.errorText.isEmpty());
    } else {
        QVERIFY(r.body.isEmpty());
        QVERIFY2(r.errorText.contains(QStringLiteral("ist größer als")), qPrintable(r.errorText));
    }
}

void TestHttpFetcher::redirectChains_data()
{
    QTest::addColumn<int>("redirects");
    QTest::addColumn<int>("maxRedirects");
    QTest::addColumn<bool>("expectOk");

    QTest::newRow("none") << 0 << 5 << true;
    QTest::newRow("three") << 3 << 5 << true;
    QTest::newRow("at limit") << 5 << 5 << true;
    QTest::newRow("one over") << 6 << 5 << false;
    QTest::newRow("none allowed") << 1 << 0 << false;
}

void TestHttpFetcher::redirectChains()
{
    QFETCH(int, redirects);
    QFETCH(int, maxRedirects);
    QFETCH(bool, expectOk);

    const int statuses[] = {301, 302, 303, 307, 308};
    const QString target = QStringLiteral("/chain/target.rdf");
    // Builds /chain/0 to /chain/n-1, with the last one pointing at the target. For three redirects
    // that is 0 to 1 with 301, 1 to 2 with 302 and 2 to the target with 303. A sixth hop takes 301
    // again through i % 5.
    for (int i = 0; i < redirects; ++i) {
        const QString next = i + 1 < redirects ? QStringLiteral("/chain/%1").arg(i + 1) : target;
        // Absolute and relative locations alternate.
        const QString location = i % 2 ? next : m_server.url(next).toString();
        m_server.setRedirect(QStringLiteral("/chain/%1").arg(i), location, statuses[i % 5]);
    }
    const QByteArray body = feedXml("Ziel");
    m_server.setBody(target, body);

    HttpFetcher fetcher;
    FetchLimits limits;
    limits.maxRedirects = maxRedirects;
    fetcher.setLimits(limits);

    Outcome outcome;
    const QUrl start = m_server.url(redirects ? QStringLiteral("/chain/0") : target);
    fetchInto(fetcher, start, nullptr, &outcome);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, WaitMs);

    const FetchResult &r = outcome.result;
    // url keeps the address that was asked for, on success and on failure; where the redirects led
    // is found in finalUrl.
    QCOMPARE(r.url, start);
    QCOMPARE(r.ok, expectOk);
    if (expectOk) {
        QCOMPARE(r.httpStatus, 200);
        QCOMPARE(r.body, body);
        QCOMPARE(r.finalUrl, m_server.url(target));
        for (int i = 0; i < redirects; ++i)
            QCOMPARE(m_server.hits(QStringLiteral("/chain/%1").arg(i)), 1);
    } else {
        QVERIFY(r.body.isEmpty());
        QVERIFY2(r.errorText.contains(QStringLiteral("Zu viele Weiterleitungen")), qPrintable(r.errorText));
        // The limit has to stop the chain before the next request goes out, not after the target
        // has been loaded.
        QCOMPARE(m_server.hits(target), 0);
    }
}

void TestHttpFetcher::refusedConnectionIsNetworkError()
{
    // A port that was just free on loopback and has nobody listening now.
    quint16 port = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of this block,
        // before the download starts, so the connection is refused instead of accepted.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    HttpFetcher fetcher;
    Outcome outcome;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/feed.rdf").arg(port));
    fetchInto(fetcher, url, nullptr, &outcome);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, WaitMs);
    QVERIFY(!outcome.result.ok);
    QCOMPARE(outcome.result.httpStatus, 0);
    QVERIFY2(outcome.result.errorText.startsWith(QStringLiteral("Netzwerkfehler bei ")),
             qPrintable(outcome.result.errorText));
}

void TestHttpFetcher::parallelDownloads()
{
    // A refresh starts all feeds at once; one slow feed must not hold up the others' results.
    const int count = 6;
    for (int i = 0; i < count; ++i) {
        TestHttpServer::Response response = makeResponse(200, feedXml("Feed " + QByteArray::number(i)));
        response.delayMs = i == 0 ? 300 : 0;
        m_server.setRoute(QStringLiteral("/feed%1.xml").arg(i), response);
    }
    HttpFetcher fetcher;
    Outcome outcomes[count];
    for (int i = 0; i < count; ++i)
        fetchInto(fetcher, m_server.url(QStringLiteral("/feed%1.xml").arg(i)), nullptr, &outcomes[i]);
    // Each download counts as pending as soon as it is started, before the event loop has run.
    QCOMPARE(fetcher.pendingCount(), count);

    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(std::begin(outcomes), std::end(outcomes),
                                         [](const Outcome &o) { return o.calls == 1; }),
                             WaitMs);
    for (int i = 0; i < count; ++i) {
        QVERIFY2(outcomes[i].result.ok, qPrintable(outcomes[i].result.errorText));
        // Each feed has its own body, so a result delivered to the wrong callback would show here.
        QCOMPARE(outcomes[i].result.body, feedXml("Feed " + QByteArray::number(i)));
    }
    QCOMPARE(fetcher.pendingCount(), 0);
}

void TestHttpFetcher::neverCallsBackSynchronously()
{
    m_server.setBody(QStringLiteral("/quick"), "x");
    HttpFetcher fetcher;
    const QList<QUrl> urls = {m_server.url(QStringLiteral("/quick")), QUrl(),
                              QUrl(QStringLiteral("ftp://127.0.0.1/feed.rdf")),
                              QUrl(QStringLiteral("file:///etc/hostname"))};
    // The callback writes through a raw pointer, so each Outcome needs an address that stays put.
    // The shared pointers keep it fixed while the list grows and moves its elements.
    QList<std::shared_ptr<Outcome>> outcomes;
    for (const QUrl &url : urls) {
        outcomes.append(std::make_shared<Outcome>());
        fetchInto(fetcher, url, nullptr, outcomes.last().get());
        QCOMPARE(outcomes.last()->calls, 0);
    }
    // The three refused addresses count as pending too until their callback has run, just like a
    // real download.
    QCOMPARE(fetcher.pendingCount(), urls.size());
    for (const auto &outcome : std::as_const(outcomes))
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, WaitMs);

    QVERIFY(outcomes.at(0)->result.ok);
    for (int i = 1; i < outcomes.size(); ++i) {
        const FetchResult &r = outcomes.at(i)->result;
        QVERIFY(!r.ok);
        QVERIFY(r.body.isEmpty());
        QCOMPARE(r.httpStatus, 0);
        QVERIFY2(r.errorText.startsWith(QStringLiteral("Ungültige Adresse")), qPrintable(r.errorText));
    }
    QCOMPARE(fetcher.pendingCount(), 0);
}

void TestHttpFetcher::noCallbackAfterContextDestroyed()
{
    TestHttpServer::Response slow = makeResponse(200, feedXml("spät"));
    // The delay leaves time to destroy the context before the answer arrives.
    slow.delayMs = 300;
    m_server.setRoute(QStringLiteral("/slow"), slow);
    TestHttpServer::Response silent;
    silent.neverAnswer = true;
    m_server.setRoute(QStringLiteral("/silent"), silent);

    HttpFetcher fetcher;
    auto goneSoon = std::make_unique<QObject>();
    QObject staying;
    Outcome lost;
    Outcome lostSilent;
    Outcome kept;
    fetchInto(fetcher, m_server.url(QStringLiteral("/slow")), goneSoon.get(), &lost);
    fetchInto(fetcher, m_server.url(QStringLiteral("/silent")), goneSoon.get(), &lostSilent);
    fetchInto(fetcher, m_server.url(QStringLiteral("/slow")), &staying, &kept);

    goneSoon.reset();
    // The orphaned downloads are dropped, not left running.
    QCOMPARE(fetcher.pendingCount(), 1);
    // This download has the same route and delay as the lost one and was started after it, so by
    // the time it is done the lost one would have had its chance to call back as well.
    QTRY_COMPARE_WITH_TIMEOUT(kept.calls, 1, WaitMs);
    QVERIFY(kept.result.ok);
    // abortAll() normally reports an error for each pending download, and the event pass delivers
    // results still queued. Neither may revive the two dropped ones or call kept a second time.
    fetcher.abortAll();
    QCoreApplication::processEvents();
    QCOMPARE(lost.calls, 0);
    QCOMPARE(lostSilent.calls, 0);
    QCOMPARE(kept.calls, 1);
}

void TestHttpFetcher::abortAllFinishesEveryDownload()
{
    TestHttpServer::Response silent;
    silent.neverAnswer = true;
    m_server.setRoute(QStringLiteral("/silent"), silent);

    HttpFetcher fetcher;
    const int silentCount = 3;
    Outcome outcomes[silentCount + 1];
    for (int i = 0; i < silentCount; ++i)
        fetchInto(fetcher, m_server.url(QStringLiteral("/silent")), nullptr, &outcomes[i]);
    // Waits until the server has seen the requests, so that the abort hits open connections and
    // not downloads that are still being set up.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.hits(QStringLiteral("/silent")), silentCount, WaitMs);
    // Refused at once, but its result is still on the way.
    fetchInto(fetcher, QUrl(QStringLiteral("gopher://127.0.0.1/")), nullptr, &outcomes[silentCount]);
    QCOMPARE(fetcher.pendingCount(), silentCount + 1);

    fetcher.abortAll();
    // The count drops to 0 within the call, while the callbacks may still arrive later through the
    // event loop.
    QCOMPARE(fetcher.pendingCount(), 0);
    for (const Outcome &o : outcomes) {
        QTRY_COMPARE_WITH_TIMEOUT(o.calls, 1, WaitMs);
        QVERIFY(!o.result.ok);
        QVERIFY(!o.result.errorText.isEmpty());
    }
    // The connections are really closed, so the server sees them go.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.openConnections(), 0, WaitMs);
    // One more pass through the event loop, so that a second callback for the same download would
    // be noticed.
    QCoreApplication::processEvents();
    for (const Outcome &o : outcomes)
        QCOMPARE(o.calls, 1);
}

void TestHttpFetcher::destroyingFetcherCancelsPendingSilently()
{
    TestHttpServer::Response silent;
    silent.neverAnswer = true;
    m_server.setRoute(QStringLiteral("/silent"), silent);

    auto fetcher = std::make_unique<HttpFetcher>();
    Outcome outcome;
    fetchInto(*fetcher, m_server.url(QStringLiteral("/silent")), nullptr, &outcome);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.hits(QStringLiteral("/silent")), 1, WaitMs);
    // Unlike abortAll(), destruction reports nothing: the owner is going away and may no longer be
    // able to take a result. The connection still has to close.
    fetcher.reset();
    QCoreApplication::processEvents();
    QCOMPARE(outcome.calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.openConnections(), 0, WaitMs);
}

void TestHttpFetcher::testServerKeepAliveAndShutdown()
{
    // A server of its own, because this test destroys it while a connection is open; m_server must
    // stay usable for the other tests.
    auto server = std::make_unique<TestHttpServer>();
    server->setBody(QStringLiteral("/a"), "first");
    server->setBody(QStringLiteral("/b"), "second");
    TestHttpServer::Response silent;
    silent.neverAnswer = true;
    server->setRoute(QStringLiteral("/silent"), silent);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(socket.waitForConnected(WaitMs));
    // Two requests in one go on one connection: both answered, in order.
    socket.write("GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray received;
    // waitForReadyRead() does not run this thread's event loop, so the server has to answer
    // independently of it. Data may come in several pieces, hence the loop until the second body
    // is complete. On a timeout the loop ends as well and the checks below fail.
    while (!received.endsWith("second") && socket.waitForReadyRead(WaitMs))
        received += socket.readAll();
    QCOMPARE(received.count("HTTP/1.1 200 OK\r\n"), 2);
    QVERIFY(received.indexOf("first") < received.indexOf("second"));
    QCOMPARE(server->hits(QStringLiteral("/a")), 1);
    QCOMPARE(server->hits(QStringLiteral("/b")), 1);

    socket.write("GET /silent HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(server->hits(QStringLiteral("/silent")), 1, WaitMs);
    // Still one connection after three requests, which shows that the server kept it alive between
    // them.
    QCOMPARE(server->openConnections(), 1);
    server.reset(); // must not wait for the silent connection
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, WaitMs);
    // The unanswered request must end in a plain close, without a late or partial response.
    QVERIFY(socket.readAll().isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpFetcher)
#include "tst_httpfetcher.moc"
