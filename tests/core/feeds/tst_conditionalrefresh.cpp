// A refresh that asks the publishers whether their feeds changed: the cache
// of the last bodies, the validators sent with the next request, a 304 that
// lists the remembered body, and compressed feeds.
#include "feeds/feedcache.h"

#include "refreshrig.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace kivo;
using namespace refreshrig;

namespace {
// The two tests that work on a FeedCache directly store under this address; nothing is fetched
// from it. The cache answers for a feed name and its address together, so both have to match what
// was stored.
const QUrl FeedUrl(QStringLiteral("http://127.0.0.1:8080/golem_backend.rdf"));

// Takes the titles in row order, so comparing two of these lists also notices rows that changed
// places.
QStringList titlesOf(const HeadlineGridModel &grid)
{
    QStringList titles;
    for (int r = 0; r < grid.rowCount(); ++r)
        titles << grid.title(r);
    return titles;
}

// The statuses the server answered for one path, in order.
QList<int> statusesFor(const TestHttpServer &server, const QString &path)
{
    QList<int> statuses;
    for (const TestHttpServer::Exchange &exchange : server.exchanges()) {
        // A request line such as "GET /golem_backend.rdf HTTP/1.1" splits at the blanks into three
        // parts, and part 1 is the path. value(1) gives an empty array for a line with fewer
        // parts, where at(1) would run past the end.
        if (exchange.requestLine.split(' ').value(1) == path.toLatin1())
            statuses << exchange.status;
    }
    return statuses;
}

// Holds every thread of the shared pool until it goes, so that what a
// refresh hands to a worker meanwhile waits in the pool's queue.
class HeldPool
{
public:
    explicit HeldPool(QThreadPool &pool = *QThreadPool::globalInstance())
        : m_count(pool.maxThreadCount())
    {
        // Each task blocks the thread it runs on, so no thread can take two of them: with
        // maxThreadCount() at 4, four tasks occupy four threads and whatever is started later has
        // to queue.
        for (int k = 0; k < m_count; ++k) {
            pool.start([this] {
                m_started.release();
                m_go.acquire();
            });
        }
        // Returns once all the tasks are running. Without this wait a task could still be queued
        // itself, and work started after the constructor might find a free thread. A pool busy
        // with something else keeps the caller here until that work ends.
        m_started.acquire(m_count);
    }
    ~HeldPool() { m_go.release(m_count); }

private:
    // Read from the pool once, so that the number of tasks started, awaited and let go is the same
    // even if the pool's limit changes in between.
    const int m_count;
    QSemaphore m_started;
    QSemaphore m_go;
};
} // namespace

// Qt Test calls init() and cleanup() around every test function and around each row of its _data
// function, so the rows of a table don't see each other's cache. Most tests run a refresh to fill
// the cache, clear the server's log, change something, then run a second refresh and judge it by
// the statuses and headers the server noted.
class TestConditionalRefresh : public RefreshTestBase
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { tearDownRig(); }

    void cacheKeepsBodyWithItsValidators();
    void damagedFileIsNoCache_data();
    void damagedFileIsNoCache();

    void unchangedFeedsAreListedFromTheCache_data();
    void unchangedFeedsAreListedFromTheCache();
    void changedFeedIsDownloadedAgain();
    void charsetOfTheAnswerIsKeptForTheCachedBody();
    void damagedCacheMeansPlainDownload_data();
    void damagedCacheMeansPlainDownload();
    void cacheGoneBeforeTheAnswerMeansPlainDownload();
    void noCacheFolderSendsNoValidators();
    void refreshGoneWhileItsWorkerReads_data();
    void refreshGoneWhileItsWorkerReads();

    void compressedFeedIsUnpacked();
    void feedUnpackingPastTheLimitIsRefused();

private:
    // Serves every feed with the given validator headers, each answer after delayMs.
    void serveWithValidators(int items, const QByteArray &etag, const QByteArray &lastModified, int delayMs = 0);

    // The folder is deleted with this object. cleanup() leaves it alone, so it stays until the
    // next init() replaces it or the test object goes.
    std::unique_ptr<QTemporaryDir> m_cacheDir;
};

void TestConditionalRefresh::init()
{
    setUpRig();
    m_cacheDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cacheDir->isValid());
    // The subfolder "cache" doesn't exist yet in the new temporary folder; the first store has to
    // create it. Tests that open a FeedCache of their own on the same path see the files the
    // refresh wrote.
    m_refresh->setFeedCache(FeedCache(m_cacheDir->filePath(QStringLiteral("cache"))));
}

void TestConditionalRefresh::serveWithValidators(int items, const QByteArray &etag, const QByteArray &lastModified,
                                                 int delayMs)
{
    for (const SourceFixture &f : sourceFixtures()) {
        TestHttpServer::Response response;
        response.body = feedFor(f, items);
        response.delayMs = delayMs;
        // The source's key makes the tag different for each feed: "v1" becomes "v1-golem" within
        // its quotes for Golem. A validator sent to the wrong feed would therefore show. An empty
        // argument leaves its header out.
        if (!etag.isEmpty())
            response.addHeader("ETag", '"' + etag + '-' + sourceInfo(f.source).subscriptionKey.toLatin1() + '"');
        if (!lastModified.isEmpty())
            response.addHeader("Last-Modified", lastModified);
        m_server->setRoute(sourceInfo(f.source).path, response);
    }
}

void TestConditionalRefresh::cacheKeepsBodyWithItsValidators()
{
    // Neither "neu" nor "cache" below it exists, so storing has to create both levels.
    const FeedCache cache(m_cacheDir->filePath(QStringLiteral("neu/cache")));
    // The blank line inside the body must not be taken for the end of the file's header, and the
    // bytes 0x01 and 0xff would not survive treatment as text. The body has to come back byte for
    // byte.
    const QByteArray body = "<rss>\n\n\x01 any bytes \xff</rss>";
    const FetchValidators validators{"\"abc\"", "Tue, 15 Dec 2026 10:00:00 GMT"};
    QVERIFY(cache.store(QStringLiteral("golem"), FeedUrl, validators, body));

    const FetchValidators back = cache.validators(QStringLiteral("golem"), FeedUrl);
    QCOMPARE(back.etag, validators.etag);
    QCOMPARE(back.lastModified, validators.lastModified);
    QCOMPARE(cache.body(QStringLiteral("golem"), FeedUrl), std::optional<QByteArray>(body));

    // Another address, another feed: nothing.
    const QUrl moved(QStringLiteral("http://127.0.0.1:8081/golem_backend.rdf"));
    // The address differs in its port alone, 8081 instead of 8080. That is enough: validators of
    // one address say nothing about what another one serves.
    QVERIFY(cache.validators(QStringLiteral("golem"), moved).isEmpty());
    QVERIFY(!cache.body(QStringLiteral("golem"), moved));
    QVERIFY(cache.validators(QStringLiteral("heise"), FeedUrl).isEmpty());

    // A body that came without validators replaces nothing worth asking with.
    QVERIFY(cache.store(QStringLiteral("golem"), FeedUrl, FetchValidators(), body));
    // filePath() depends on the feed's name alone, so this is the file the first store wrote.
    // store() reports success here although it leaves no file behind.
    QVERIFY(!QFile::exists(cache.filePath(QStringLiteral("golem"))));

    // Without a folder there is no cache at all.
    const FeedCache none;
    QVERIFY(!none.store(QStringLiteral("golem"), FeedUrl, validators, body));
    QVERIFY(none.validators(QStringLiteral("golem"), FeedUrl).isEmpty());
}

void TestConditionalRefresh::damagedFileIsNoCache_data()
{
    QTest::addColumn<QByteArray>("replace"); // what part of the file becomes what
    QTest::addColumn<QByteArray>("with");
    QTest::addColumn<bool>("validatorsSent"); // the header alone still looks whole

    // The replacement is as long as the original, so the length still fits and the checksum alone
    // gives the change away. validators() still answers, body() refuses.
    QTest::newRow("a byte of the body altered") << QByteArray("Eintrag 2") << QByteArray("Eintrag 3") << true;
    // Here the size already contradicts the length in the header, so validators() gives nothing
    // and a refresh would ask plainly at once.
    QTest::newRow("the body cut short") << QByteArray("</rdf:RDF>\n") << QByteArray() << false;
    QTest::newRow("the body longer") << QByteArray("</rdf:RDF>\n") << QByteArray("</rdf:RDF>\n\n") << false;
    QTest::newRow("another format") << QByteArray("KivoVorlix-Feedcache 1") << QByteArray("KivoVorlix-Feedcache 2")
                                    << false;
    // The body used here has no blank line, so the last one in the file is the end of the header.
    QTest::newRow("header without its end") << QByteArray("\n\n") << QByteArray("\n") << false;
    // The damage lies in the header and leaves the body's length right. The value has to be
    // refused all the same, since a carriage return in it would break up the request header it is
    // sent in.
    QTest::newRow("line break in a validator") << QByteArray("\"e1\"") << QByteArray("\"e1\r\"") << false;
    QTest::newRow("checksum missing") << QByteArray("sha256: ") << QByteArray("sha: ") << false;
    QTest::newRow("length not a number") << QByteArray("length: ") << QByteArray("length: x") << false;
}

void TestConditionalRefresh::damagedFileIsNoCache()
{
    QFETCH(QByteArray, replace);
    QFETCH(QByteArray, with);
    QFETCH(bool, validatorsSent);

    const FeedCache cache(m_cacheDir->filePath(QStringLiteral("cache")));
    const QByteArray body = "<rdf:RDF>\n<item><title>Eintrag 2</title></item>\n</rdf:RDF>\n";
    QVERIFY(cache.store(QStringLiteral("golem"), FeedUrl, {"\"e1\"", QByteArray()}, body));
    QFile file(cache.filePath(QStringLiteral("golem")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.lastIndexOf(replace);
    // Makes sure that the row damages something. If the file's format changed and the text were no
    // longer found, the row would be testing a different kind of damage or none.
    QVERIFY(at >= 0);
    bytes.replace(at, replace.size(), with);
    // Emptied first, because the rows that shorten the content would otherwise leave the old tail
    // behind the new bytes. The seek is needed as well: readAll() left the position at the old
    // end, and writing there would put a gap before the data.
    QVERIFY(file.resize(0));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    // Closing writes out what QFile still buffers; the cache opens the file by itself and would
    // otherwise read an incomplete one.
    file.close();

    QCOMPARE(!cache.validators(QStringLiteral("golem"), FeedUrl).isEmpty(), validatorsSent);
    QVERIFY(!cache.body(QStringLiteral("golem"), FeedUrl));
}

void TestConditionalRefresh::unchangedFeedsAreListedFromTheCache_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::newRow("ETag") << QByteArray("v1") << QByteArray();
    QTest::newRow("Last-Modified") << QByteArray() << QByteArray("Tue, 15 Dec 2026 10:00:00 GMT");
    QTest::newRow("both") << QByteArray("v1") << QByteArray("Tue, 15 Dec 2026 10:00:00 GMT");
}

void TestConditionalRefresh::unchangedFeedsAreListedFromTheCache()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);

    serveWithValidators(3, etag, lastModified);
    // Switches the archive on, so that m_host->archived records what the refresh hands over.
    m_host->db = true;
    QVERIFY(runRefresh());
    const QStringList titles = titlesOf(*m_grid);
    const QStringList links = m_grid->links();
    // Six sources with three items each.
    QCOMPARE(titles.size(), 18);
    const QStringList archived = m_host->archived;
    QCOMPARE(archived.size(), 18);
    // The first refresh has to be a full download from every source; otherwise the 304s further
    // down would prove nothing about the cache it filled.
    for (const TestHttpServer::Exchange &exchange : m_server->exchanges()) {
        QCOMPARE(exchange.status, 200);
        QVERIFY(exchange.bodyBytes > 0);
    }

    m_server->clearLog();
    m_host->archived.clear();
    QVERIFY(runRefresh());

    // Every request asked with what came the time before; only headers came back.
    QCOMPARE(m_server->requestCount(), NewsSourceCount);
    for (const SourceFixture &f : sourceFixtures()) {
        const QString path = sourceInfo(f.source).path;
        if (!etag.isEmpty()) {
            QCOMPARE(m_server->lastHeaderFor(path, "If-None-Match"),
                     '"' + etag + '-' + sourceInfo(f.source).subscriptionKey.toLatin1() + '"');
        }
        // In the row with the ETag alone lastModified is empty, and the comparison then demands
        // that no such header was sent.
        QCOMPARE(m_server->lastHeaderFor(path, "If-Modified-Since"), lastModified);
    }
    for (const TestHttpServer::Exchange &exchange : m_server->exchanges()) {
        QCOMPARE(exchange.status, 304);
        QCOMPARE(exchange.bodyBytes, 0);
    }
    // The list is the same, row for row; the same headlines go to the archive
    // (which stores a title once), none of them twice.
    QCOMPARE(titlesOf(*m_grid), titles);
    QCOMPARE(m_grid->links(), links);
    QCOMPARE(m_host->archived, archived);
    QCOMPARE(m_refresh->failedSourcesNote(), QString());
    QCOMPARE(m_host->statusTexts.last(), m_refresh->LastRefreshText());
    // Nothing new, nothing to announce.
    QCOMPARE(m_refresh->freshHeadlines().newCount, 0);
    QVERIFY(m_refresh->freshHeadlines().changedTops.isEmpty());
}

void TestConditionalRefresh::charsetOfTheAnswerIsKeptForTheCachedBody()
{
    serveAll(1);
    // An ISO-8859-1 feed without an XML declaration; only the server names its charset.
    const QString title = QStringLiteral("Simulações de clima: três modelos");
    TestHttpServer::Response latin1;
    // toLatin1() makes single bytes of the accented letters, ç becoming 0xE7 and õ 0xF5. That
    // sequence is not valid UTF-8, so a reader that falls back to UTF-8 cannot produce the
    // expected title.
    latin1.body = "<rss version=\"2.0\"><channel><title>Kanal</title><link>http://www.pcwelt.de/</link><item><title>"
                  + title.toLatin1() + "</title><link>http://www.pcwelt.de/news/1.html</link></item></channel></rss>";
    latin1.contentType = "application/rss+xml; charset=ISO-8859-1";
    latin1.addHeader("ETag", "\"l1\"");
    m_server->setRoute(sourceInfo(nsPcwelt).path, latin1);

    QVERIFY(runRefresh());
    QVERIFY2(titlesOf(*m_grid).contains(title), qPrintable(titlesOf(*m_grid).join(QLatin1Char('\n'))));

    // Unchanged: the 304 names no charset, the remembered body is read with the one it came with.
    m_server->clearLog();
    QVERIFY(runRefresh());
    // Exactly one request, answered 304: the title checked next can come from nowhere but the
    // remembered body.
    QCOMPARE(statusesFor(*m_server, sourceInfo(nsPcwelt).path), QList<int>{304});
    QVERIFY2(titlesOf(*m_grid).contains(title), qPrintable(titlesOf(*m_grid).join(QLatin1Char('\n'))));
}

void TestConditionalRefresh::changedFeedIsDownloadedAgain()
{
    serveWithValidators(2, "v1", QByteArray());
    QVERIFY(runRefresh());
    // The second run lists from the cache, so the change below is measured against a list that
    // came from remembered bodies.
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 12);

    // Golem brings a third item under a new ETag.
    const SourceFixture &golem = sourceFixtures().at(3);
    TestHttpServer::Response changed;
    changed.body = feedFor(golem, 3);
    // The remembered tag is "v1-golem", which doesn't match this one, so the server sends the body
    // with a 200.
    changed.addHeader("ETag", "\"v2\"");
    m_server->setRoute(sourceInfo(nsGolem).path, changed);
    m_server->clearLog();
    QVERIFY(runRefresh());
    QCOMPARE(statusesFor(*m_server, sourceInfo(nsGolem).path), QList<int>{200});
    QCOMPARE(m_grid->rowCount(), 13);
    // Heise, Security and Mobil fill rows 0 to 5 with two items each. Golem starts at row 6, which
    // puts its third item at row 8.
    QCOMPARE(m_grid->title(8), QStringLiteral("Golem 3"));
    QCOMPARE(m_refresh->freshHeadlines().newCount, 1);

    // The new body is the one remembered now.
    m_server->clearLog();
    QVERIFY(runRefresh());
    QCOMPARE(statusesFor(*m_server, sourceInfo(nsGolem).path), QList<int>{304});
    QCOMPARE(m_server->lastHeaderFor(sourceInfo(nsGolem).path, "If-None-Match"), QByteArray("\"v2\""));
    QCOMPARE(m_grid->rowCount(), 13);
    QCOMPARE(m_grid->title(8), QStringLiteral("Golem 3"));
}

void TestConditionalRefresh::damagedCacheMeansPlainDownload_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QList<int>>("statuses"); // what Golem's server answered
    // The header is whole, so the refresh sends the validators and learns of the damage when the
    // 304 sends it to the body. It then has to ask again without them, which makes two answers for
    // one feed.
    QTest::newRow("body altered: 304, then a plain download") << 0 << QList<int>{304, 200};
    QTest::newRow("file cut short: asked without validators") << 1 << QList<int>{200};
    QTest::newRow("file removed") << 2 << QList<int>{200};
    // The garbage goes into Golem's cache file; the folder itself stays as it is.
    QTest::newRow("folder unreadable garbage") << 3 << QList<int>{200};
}

void TestConditionalRefresh::damagedCacheMeansPlainDownload()
{
    QFETCH(int, damage);
    QFETCH(QList<int>, statuses);

    serveWithValidators(2, "v1", QByteArray());
    QVERIFY(runRefresh());
    const QStringList titles = titlesOf(*m_grid);
    QCOMPARE(titles.size(), 12);

    const QString path = m_refresh->feedCache().filePath(QStringLiteral("golem"));
    QFile file(path);
    QVERIFY(file.exists());
    switch (damage) {
    case 0: {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Both texts have the same length, so writing from the start covers the whole file and no
        // resize is needed.
        bytes.replace("Golem 2", "Golem X");
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        break;
    }
    case 1:
        QVERIFY(file.resize(file.size() / 2));
        break;
    case 2:
        QVERIFY(file.remove());
        break;
    case 3:
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(QByteArray(5000, '\xfe')) > 0);
        break;
    }
    // The altered bytes must be on disk before the refresh reads them. In cases 1 and 2 the file
    // was not opened and this does nothing.
    file.close();

    m_server->clearLog();
    QVERIFY(runRefresh());
    const QString golemPath = sourceInfo(nsGolem).path;
    QCOMPARE(statusesFor(*m_server, golemPath), statuses);
    // The download that listed the feed asked plainly.
    QCOMPARE(m_server->lastHeaderFor(golemPath, "If-None-Match"), QByteArray());
    QCOMPARE(titlesOf(*m_grid), titles);
    QCOMPARE(m_refresh->failedSourcesNote(), QString());
    // The others came from the cache.
    QCOMPARE(statusesFor(*m_server, sourceInfo(nsHeise).path), QList<int>{304});

    // And the cache is whole again.
    m_server->clearLog();
    QVERIFY(runRefresh());
    QCOMPARE(statusesFor(*m_server, golemPath), QList<int>{304});
    QCOMPARE(titlesOf(*m_grid), titles);
}

void TestConditionalRefresh::cacheGoneBeforeTheAnswerMeansPlainDownload()
{
    serveWithValidators(2, "v1", QByteArray());
    QVERIFY(runRefresh());
    const QStringList titles = titlesOf(*m_grid);

    // Golem's answer comes late; meanwhile its cache file goes.
    const SourceFixture &golem = sourceFixtures().at(3);
    TestHttpServer::Response late;
    late.body = feedFor(golem, 2);
    // Has to equal the tag that serveWithValidators() built for Golem. With another one the server
    // would answer 200 straight away, and the 304 without a body to list would not come about.
    late.addHeader("ETag", "\"v1-golem\"");
    late.delayMs = 400;
    m_server->setRoute(sourceInfo(nsGolem).path, late);
    m_server->clearLog();
    const QString path = m_refresh->feedCache().filePath(QStringLiteral("golem"));
    // At 100 ms the request is meant to be out with its validators, while the answer waits until
    // 400 ms. Deleted earlier, the file would yield no validators; deleted later, its body would
    // already have been read. With m_refresh as context the timer is dropped if the refresh goes
    // first.
    QTimer::singleShot(100, m_refresh.get(), [path] { QFile::remove(path); });
    QVERIFY(runRefresh());

    QCOMPARE(statusesFor(*m_server, sourceInfo(nsGolem).path), (QList<int>{304, 200}));
    QCOMPARE(titlesOf(*m_grid), titles);
    QCOMPARE(m_refresh->failedSourcesNote(), QString());
    // The plain download stored the feed again.
    QVERIFY(QFile::exists(path));
}

void TestConditionalRefresh::noCacheFolderSendsNoValidators()
{
    // Replaces the cache that init() had set.
    m_refresh->setFeedCache(FeedCache());
    serveWithValidators(2, "v1", "Tue, 15 Dec 2026 10:00:00 GMT");
    QVERIFY(runRefresh());
    // The second refresh is the one that counts: the first has nothing to ask with in any case.
    m_server->clearLog();
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 12);
    for (const TestHttpServer::Exchange &exchange : m_server->exchanges())
        QCOMPARE(exchange.status, 200);
    QCOMPARE(m_server->lastHeader("If-None-Match"), QByteArray());
    QCOMPARE(m_server->lastHeader("If-Modified-Since"), QByteArray());
}

void TestConditionalRefresh::refreshGoneWhileItsWorkerReads_data()
{
    QTest::addColumn<bool>("unchanged"); // the feeds answer 304: the worker reads the remembered bodies
    QTest::newRow("downloaded feeds being read") << false;
    QTest::newRow("remembered bodies being read") << true;
}

void TestConditionalRefresh::refreshGoneWhileItsWorkerReads()
{
    QFETCH(bool, unchanged);
    // The answers come late: what to ask with is itself read on a worker, so
    // the pool is held only once every request is out.
    serveWithValidators(3, "v1", QByteArray(), 500);
    // Fills the cache, so that the refresh under test sends validators and gets 304s. Without this
    // run the server answers 200 with the bodies.
    if (unchanged)
        QVERIFY(runRefresh());
    const int listings = m_host->listings;
    // A copy, because the addresses are needed for the cache lookup at the end, when m_refresh no
    // longer exists.
    const FeedEndpoints endpoints = m_refresh->endpoints();
    m_refresh->setOptions(m_host->options);
    // Started directly, so that the test gets control back while the requests are still under way.
    QVERIFY(m_refresh->RefreshNews());
    QTRY_COMPARE_WITH_TIMEOUT(m_refresh->fetcher().pendingCount(), NewsSourceCount, 20000);
    {
        // Both pools have to be full, as the refresh's work may go to the shared pool or to the
        // one for reading feeds. The 500 ms delay of the answers leaves the time to fill them.
        const HeldPool held;
        const HeldPool heldReaders(RefreshCycle::feedReaders());
        // Every answer is in: the refresh waits for a worker.
        QTRY_COMPARE_WITH_TIMEOUT(m_refresh->fetcher().pendingCount(), 0, 20000);
        // The refresh goes while its work is still queued. Only the end of the block lets the
        // threads go on, so the workers run after its destruction.
        m_refresh.reset();
    }
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QVERIFY(RefreshCycle::feedReaders().waitForDone(30000));
    // Delivers what the workers posted to this thread. A result still aimed at the refresh would
    // arrive here, within the test, and not later during another one.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // The workers went on to their end with what they had been given: every
    // feed read is remembered. Nothing reached the refresh that had gone.
    const FeedCache cache(m_cacheDir->filePath(QStringLiteral("cache")));
    for (const SourceFixture &f : sourceFixtures()) {
        const QString feed = sourceInfo(f.source).subscriptionKey;
        QVERIFY2(cache.body(feed, endpoints.feedUrl(f.source)), qPrintable(feed));
    }
    QCOMPARE(m_host->listings, listings);
}

void TestConditionalRefresh::compressedFeedIsUnpacked()
{
    serveAll(2);
    const SourceFixture &golem = sourceFixtures().at(3);
    TestHttpServer::Response packed;
    packed.body = TestHttpServer::gzip(feedFor(golem, 2));
    packed.addHeader("Content-Encoding", "gzip");
    m_server->setRoute(sourceInfo(nsGolem).path, packed);
    QVERIFY(runRefresh());

    QVERIFY2(m_server->lastHeaderFor(sourceInfo(nsGolem).path, "Accept-Encoding").contains("gzip"),
             m_server->lastHeaderFor(sourceInfo(nsGolem).path, "Accept-Encoding").constData());
    QCOMPARE(m_refresh->lastErrors()[nsGolem], QString());
    QCOMPARE(m_grid->rowCount(), 12);
    // Row 6 is Golem's first, after two rows each from Heise, Security and Mobil.
    QCOMPARE(m_grid->title(6), QStringLiteral("Golem 1"));
}

void TestConditionalRefresh::feedUnpackingPastTheLimitIsRefused()
{
    serveAll(2);
    // A few kilobytes on the wire, 9 MiB once unpacked.
    QByteArray huge = "<?xml version=\"1.0\"?>\n<rdf:RDF>";
    huge += QByteArray(9 * 1024 * 1024, ' ');
    huge += "</rdf:RDF>";
    TestHttpServer::Response bomb;
    bomb.body = TestHttpServer::gzip(huge);
    // The packed size is far below the limit, so a refusal has to come from counting the unpacked
    // bytes.
    QVERIFY(bomb.body.size() < 64 * 1024);
    bomb.addHeader("Content-Encoding", "gzip");
    // With a validator the feed would be remembered if it were accepted. Without one no cache file
    // would be written anyway, and the last check would prove nothing.
    bomb.addHeader("ETag", "\"bomb\"");
    m_server->setRoute(sourceInfo(nsGolem).path, bomb);
    QVERIFY(runRefresh());

    QVERIFY2(m_refresh->lastErrors()[nsGolem].contains(QStringLiteral("größer als 8 MiB")),
             qPrintable(m_refresh->lastErrors()[nsGolem]));
    QCOMPARE(m_refresh->failedSourcesNote(), QStringLiteral("Golem nicht erreichbar"));
    // Five sources with two items each remain. PCWelt moves up to row 6, where Golem would have
    // started.
    QCOMPARE(m_grid->rowCount(), 10);
    QCOMPARE(m_grid->title(6), QStringLiteral("PCWelt 1"));
    // Nothing of it is remembered.
    QVERIFY(!QFile::exists(m_refresh->feedCache().filePath(QStringLiteral("golem"))));
}

QTEST_GUILESS_MAIN(TestConditionalRefresh)

#include "tst_conditionalrefresh.moc"
