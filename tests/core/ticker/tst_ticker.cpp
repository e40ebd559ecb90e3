/*
 * Drives a Ticker against a local HTTP server that plays the news sites, with a temporary folder
 * as its home and the network check overridden to report a connection. Before a test runs, init
 * empties the folder and builds server, headline model and ticker anew; the test then writes
 * setup.ini, calls LoadSettings and works the ticker from there. The settings must be written
 * after the server exists, because they carry its port, and before LoadSettings, which reads them.
 * Results are checked through signals, the model, the archive and the files left in the folder.
 */
#include "archive/archivestore.h"
#include "feeds/headlinegrid.h"
#include "platform/httpfetcher.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"

#include "feedfixtures.h"
#include "filepermissions.h"
#include "testhttpserver.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

using namespace kivo;

// The ticker without any window: what it reads from setup.ini, how its
// refresh timer follows the settings, and a refresh through to the archive,
// the read mark and the article file.
class TestTicker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readsTheSettingsFile();
    void timerFollowsOnlyWhatChanged();
    void refusedFileIsNeverWritten();
    void refreshArchivesAndMarksRead();
    void unchangedFeedsComeFromTheCacheBesideData();
    void articleFileIsWrittenForTheLastRequest();
    void tickerGoneWhileItsArticleIsRendered();

private:
    void writeSettings(const QByteArray &setup);
    QString settingsText() const;

    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<HeadlineGridModel> m_headlines;
    std::unique_ptr<Ticker> m_ticker;
};

void TestTicker::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Must be set before the first settingsPath call, since the settings file is looked up under
    // this folder.
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });
}

void TestTicker::init()
{
    // Deletes the folder itself too, with whatever the test before left in it; mkpath then makes
    // it again together with data, which writeSettings expects to exist.
    QDir(m_home.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data"))));
    m_server = std::make_unique<TestHttpServer>();
    // Two items per source: with six sources a full refresh lists 6 * 2 = 12 headlines, the number
    // the tests count on.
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

void TestTicker::cleanup()
{
    // The ticker goes first: it works on the model and may still have requests open at the server.
    m_ticker.reset();
    m_headlines.reset();
    m_server.reset();
}

// Replaces setup.ini with one that sends the four hosts to the test server, followed by the given
// lines of [SETUP], each ending in a newline. The file is closed when the function returns, so
// LoadSettings can be called right after.
void TestTicker::writeSettings(const QByteArray &setup)
{
    QFile file(Ticker::settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[HOSTS]\nHeiseHost=" + m_server->hostPort().toUtf8() + "\nGolemHost=" + m_server->hostPort().toUtf8()
               + "\nPcweltHost=" + m_server->hostPort().toUtf8() + "\nCbaseHost=" + m_server->hostPort().toUtf8()
               + "\n[SETUP]\n" + setup);
}

QString TestTicker::settingsText() const
{
    QFile file(Ticker::settingsPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestTicker::readsTheSettingsFile()
{
    writeSettings("intervall=9\nautoupdate=1\nmirc=1\nchan=#kanal\ngolem=0\n");
    m_ticker->LoadSettings();
    QVERIFY(m_ticker->settingsRefusal().isEmpty());
    QCOMPARE(m_ticker->endpoints().GolemHost, m_server->hostPort());
    QCOMPARE(m_ticker->settings().intervalMinutes, 9);
    QCOMPARE(m_ticker->settings().ircChannel, QStringLiteral("#kanal"));
    QVERIFY(m_ticker->settings().ircSupport);
    // The settings have to reach the refresh object too: golem=0 takes nsGolem out of its
    // subscriptions, mirc=1 turns its ircSupport on.
    QVERIFY(!m_ticker->refresh().options().subscribed[nsGolem]);
    QVERIFY(m_ticker->refresh().options().ircSupport);
    // Minutes in the file, milliseconds in the timer: 9 * 60000 = 540000.
    QCOMPARE(m_ticker->refreshTimer()->interval(), 9 * 60000);
    QVERIFY(m_ticker->refreshTimer()->isActive());

    // A copy, so the ticker sees the new values with setSettings; SaveSettings then writes them to
    // the file.
    TickerSettings changed = m_ticker->settings();
    changed.intervalMinutes = 11;
    changed.ircChannel = QStringLiteral("#neu");
    m_ticker->setSettings(changed);
    QString error;
    QVERIFY2(m_ticker->SaveSettings(&error), qPrintable(error));
    const QString saved = settingsText();
    QVERIFY(saved.contains(QStringLiteral("intervall=11\n")));
    QVERIFY(saved.contains(QStringLiteral("chan=#neu\n")));
    QVERIFY(saved.contains(QStringLiteral("GolemHost=") + m_server->hostPort()));
}

void TestTicker::timerFollowsOnlyWhatChanged()
{
    writeSettings("intervall=5\nautoupdate=1\n");
    m_ticker->LoadSettings();
    QTimer *timer = m_ticker->refreshTimer();
    QVERIFY(timer->isActive());

    // Put to sleep from the tray: another setting leaves it asleep.
    m_ticker->setRefreshTimerEnabled(false);
    // Taken from the ticker's current settings, so ircSupport is the one field that differs and
    // neither interval nor autoUpdate gives a reason to start the timer.
    TickerSettings settings = m_ticker->settings();
    settings.ircSupport = true;
    m_ticker->setSettings(settings);
    QVERIFY(!timer->isActive());

    // Switching automatic updates off and on again wakes it.
    settings.autoUpdate = false;
    m_ticker->setSettings(settings);
    QVERIFY(!timer->isActive());
    settings.autoUpdate = true;
    m_ticker->setSettings(settings);
    QVERIFY(timer->isActive());

    settings.intervalMinutes = 7;
    m_ticker->setSettings(settings);
    QCOMPARE(timer->interval(), 7 * 60000);
    QVERIFY(timer->isActive());
}

void TestTicker::refusedFileIsNeverWritten()
{
    // The interval 7 differs from the default 5, so the check below can tell defaults from values
    // read; the foreign section [Fremd] would show a rewritten file.
    const QByteArray original = "[SETUP]\nintervall=7\n[Fremd]\na=b\n";
    {
        QFile file(Ticker::settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    // Write permission without read permission: the load must fail, while a save could still
    // overwrite the file. What protects it is the ticker's own refusal.
    QVERIFY(QFile::setPermissions(Ticker::settingsPath(), QFileDevice::WriteOwner));
    QString error;
    // Starts as true, so the false checked below can come only from SaveSettings.
    bool saved = true;
    {
        // Lives for the load and the save alone; the mode is given back after the block, since
        // settingsText has to read the file.
        FileModesApply modes;
        QVERIFY(modes.active());
        m_ticker->LoadSettings();
        QVERIFY(m_ticker->settingsRefusal().contains(QDir::toNativeSeparators(Ticker::settingsPath())));
        QCOMPARE(m_ticker->settings().intervalMinutes, 5); // the defaults
        saved = m_ticker->SaveSettings(&error);
    }
    QVERIFY(QFile::setPermissions(Ticker::settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(!saved);
    QVERIFY(error.startsWith(QStringLiteral("Die Einstellungen werden nicht gespeichert. ")));
    QCOMPARE(settingsText().toUtf8(), original);
}

void TestTicker::refreshArchivesAndMarksRead()
{
    writeSettings("mirc=0\n");
    m_ticker->LoadSettings();
    // Spy and callback are in place before the archive is opened, because this archive answers
    // within the call: answered is checked without running the event loop.
    QSignalSpy opened(m_ticker.get(), &Ticker::archiveOpened);
    bool answered = false;
    m_ticker->openArchive([&answered](bool ok, const QString &error) {
        answered = true;
        QVERIFY2(ok, qPrintable(error));
    });
    QVERIFY(answered);
    QCOMPARE(opened.count(), 1);
    QVERIFY(m_ticker->DbConnected());

    QSignalSpy listed(m_ticker.get(), &Ticker::headlinesListed);
    QSignalSpy changed(m_ticker.get(), &Ticker::topHeadlineChanged);
    QSignalSpy status(m_ticker.get(), &Ticker::statusText);
    QSignalSpy startPage(m_ticker.get(), &Ticker::startPageRequested);
    QSignalSpy finished(m_ticker.get(), &Ticker::refreshFinished);
    QVERIFY(m_ticker->refresh().RefreshNews());
    QVERIFY(finished.wait(20000));
    QCOMPARE(listed.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(startPage.count(), 1);
    QVERIFY(status.first().first().toString().startsWith(QStringLiteral("Last Refresh: ")));
    QCOMPARE(m_headlines->rowCount(), 12);

    const QString title = m_headlines->data(m_headlines->index(0, 0)).toString();
    QCOMPARE(title, QStringLiteral("Heise newsticker 1"));
    ArchiveStore::ReadState state;
    QVERIFY(m_ticker->archive().readState(title, &state));
    QVERIFY(state.found);
    QCOMPARE(state.GELESEN, 0);

    // The title comes with a trailing tab here, yet the archive is asked for it without one
    // afterwards, so markOpened has to drop the tab. An empty string means no error.
    QCOMPARE(m_ticker->markOpened(title + QStringLiteral("\t")), QString());
    // The lookup ignores case as well: HEISE NEWSTICKER 1 with a tab finds the mark set for Heise
    // newsticker 1.
    QVERIFY(m_ticker->isRead(title.toUpper() + QStringLiteral("\t")));
    QVERIFY(m_ticker->archive().readState(title, &state));
    QCOMPARE(state.GELESEN, 1);
    QCOMPARE(m_ticker->ReadHeadlines().size(), 1);
}

void TestTicker::unchangedFeedsComeFromTheCacheBesideData()
{
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        TestHttpServer::Response response;
        const auto items = fixtures::numbered(info.title, QStringLiteral("http://www.heise.de/") + info.subscriptionKey,
                                              2);
        response.body = info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                         : fixtures::rdf(items, source == nsGolem);
        // With a Last-Modified header the second refresh can ask conditionally and be answered 304
        // without a body.
        response.addHeader("Last-Modified", "Wed, 16 Dec 2026 08:00:00 GMT");
        m_server->setRoute(info.path, response);
    }
    writeSettings("mirc=0\n");
    m_ticker->LoadSettings();
    m_ticker->openArchive([](bool ok, const QString &error) { QVERIFY2(ok, qPrintable(error)); });
    QVERIFY(m_ticker->DbConnected());

    QSignalSpy finished(m_ticker.get(), &Ticker::refreshFinished);
    QVERIFY(m_ticker->refresh().RefreshNews());
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_headlines->rowCount(), 12);
    QCOMPARE(m_ticker->markOpened(m_headlines->title(0) + QStringLiteral("\t")), QString());
    // The cache lies beside the data folder of $KIVOVORLIX_HOME.
    QCOMPARE(m_ticker->refresh().feedCache().folder(), m_home.filePath(QStringLiteral("cache")));
    QCOMPARE(QDir(m_home.filePath(QStringLiteral("cache"))).entryList(QDir::Files).size(), NewsSourceCount);

    m_server->clearLog();
    QVERIFY(m_ticker->refresh().RefreshNews());
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_server->exchanges().size(), NewsSourceCount);
    for (const TestHttpServer::Exchange &exchange : m_server->exchanges())
        QCOMPARE(exchange.status, 304);
    // A 304 brings no headlines, so these 12 come from the cached bodies.
    QCOMPARE(m_headlines->rowCount(), 12);

    // Every headline is in the archive once, and the read mark has stayed.
    int rows = 0;
    QSet<QString> titles;
    // Counts rows and distinct titles apart: had the second refresh stored its headlines again,
    // rows would be 24 with still 12 titles.
    QVERIFY(m_ticker->archive().listAll([&](const ArchiveRow &row) {
        ++rows;
        titles.insert(row.MELDUNG);
    }));
    QCOMPARE(rows, 12);
    QCOMPARE(titles.size(), 12);
    QVERIFY(m_ticker->isRead(m_headlines->title(0) + QStringLiteral("\t")));
}

void TestTicker::articleFileIsWrittenForTheLastRequest()
{
    writeSettings("parsenews=1\n");
    m_ticker->LoadSettings();
    m_server->setBody(QStringLiteral("/heise/erste.html"), "<html><body>Erste Seite</body></html>", "text/html");
    TestHttpServer::Response slow;
    slow.body = "<html><body>Langsame Seite</body></html>";
    slow.contentType = "text/html";
    // Holds the answer back long enough for the page requested second to arrive first.
    slow.delayMs = 500;
    m_server->setRoute(QStringLiteral("/heise/langsam.html"), slow);

    QSignalSpy ready(m_ticker.get(), &Ticker::articleReady);
    // The slow page was asked for first: only the one asked for last is shown.
    m_ticker->loadArticle(m_server->hostPort() + QStringLiteral("/heise/langsam.html"));
    m_ticker->loadArticle(m_server->hostPort() + QStringLiteral("/heise/erste.html"));
    QVERIFY(ready.wait(10000));
    // Longer than the 500 ms delay, so the slow answer has had time to arrive and a second
    // articleReady would be counted.
    QTest::qWait(800);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first().first().toString(), Ticker::articleFilePath());
    QFile file(Ticker::articleFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray shown = file.readAll();
    QVERIFY(shown.contains("Erste Seite"));
    QVERIFY(!shown.contains("Langsame Seite"));

    QSignalSpy status(m_ticker.get(), &Ticker::statusText);
    m_ticker->loadArticle(m_server->hostPort() + QStringLiteral("/heise/fehlt.html"));
    QVERIFY(status.wait(10000));
    // The status bar has the short reason, its tooltip the address as well.
    QVERIFY(status.first().first().toString().endsWith(QStringLiteral("Artikel nicht geladen: HTTP-Fehler 404")));
    // The address was given without a scheme; the message shows it with the scheme added.
    QCOMPARE(status.first().at(1).toString(),
             QStringLiteral("Artikel nicht geladen: HTTP-Fehler 404 bei http://%1/heise/fehlt.html")
                 .arg(m_server->hostPort()));
}

void TestTicker::tickerGoneWhileItsArticleIsRendered()
{
    writeSettings("parsenews=1\n");
    m_ticker->LoadSettings();
    m_server->setBody(QStringLiteral("/heise/erste.html"), "<html><body>Erste Seite</body></html>", "text/html");
    // The ticker's worker is held until the ticker goes: the page, once in,
    // waits for it.
    QThreadPool *worker = m_ticker->findChild<QThreadPool *>();
    QVERIFY(worker);
    // Both semaphores outlive the job that uses them by reference: resetting m_ticker below
    // destroys the pool, and a QThreadPool waits for its jobs when it is destroyed.
    QSemaphore held;
    QSemaphore go;
    worker->start([&] {
        held.release();
        go.acquire();
    });
    // Returns once the blocking job runs, so the page's job can only queue up behind it.
    held.acquire();
    // destroyed is emitted before a QObject deletes its children, so the worker is let go just
    // before the pool's destructor waits for it. Released later, the two would wait for each
    // other.
    connect(m_ticker.get(), &QObject::destroyed, this, [&go] { go.release(); });
    int shown = 0;
    connect(m_ticker.get(), &Ticker::articleReady, this, [&shown] { ++shown; });
    m_ticker->loadArticle(m_server->hostPort() + QStringLiteral("/heise/erste.html"));
    const auto *fetcher = m_ticker->findChild<HttpFetcher *>(QStringLiteral("articleFetcher"));
    QVERIFY(fetcher);
    // No request pending means the page has come in; its rendering now waits behind the held job.
    QTRY_COMPARE_WITH_TIMEOUT(fetcher->pendingCount(), 0, 10000);

    m_ticker.reset();
    // Delivers calls still queued, so that a late articleReady would be counted before shown is
    // compared.
    QCoreApplication::sendPostedEvents();
    // The worker finished the page with what it had been given; the ticker
    // that had gone heard nothing of it.
    QFile file(Ticker::articleFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Erste Seite"));
    QCOMPARE(shown, 0);
}

QTEST_GUILESS_MAIN(TestTicker)
#include "tst_ticker.moc"
