// Links and FIFOs planted at the names of the files the ticker writes and
// reads: a link is replaced, never written through, and a FIFO is never
// opened, so nothing waits on it.
#include "feeds/headlinegrid.h"
#include "platform/onlinecheck.h"
#include "platform/shortcut.h"
#include "ticker/ticker.h"

#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivo;

namespace {
// Not empty, so that a mere truncation through the link shows up in the comparison as well.
const QByteArray VictimBytes = "nicht überschreiben\n";

// Watches a FIFO while it lives: whenever someone has it open for reading,
// it opens the other end (which lets a blocked reader go on) and counts it.
class FifoWatch
{
public:
    // The thread polls from construction on. A path that does not exist yet does no harm: the open
    // fails and is tried again.
    explicit FifoWatch(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] { run(); })
    {
    }
    ~FifoWatch()
    {
        // The flag has to be set before the join, or run() would loop on and the join would never
        // return. The wait is about one polling pause, 5 ms.
        m_stop = true;
        m_thread.join();
    }
    // Counts polls that found a reader, not distinct readers: one that keeps the FIFO open over
    // three polls counts three times. What the test relies on is zero.
    int readersSeen() const { return m_seen; }

private:
    void run()
    {
        while (!m_stop) {
            // With O_NONBLOCK, opening a FIFO for writing fails with ENXIO while nobody has it
            // open for reading, so success means there is a reader. Without O_CREAT a missing name
            // just fails and is not created.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // Once replaced by a regular file, the name is no FIFO to watch.
                struct stat st;
                if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
                    ++m_seen;
                ::close(fd);
            }
            ::usleep(5000);
        }
    }
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_seen{0};
    // Declared last on purpose: members are built in this order, so the path, the flag and the
    // counter exist before run() uses them.
    std::thread m_thread;
};

// Gives empty bytes for a file that can't be opened, so callers look for text that must be there.
// It follows links, which is why the test also checks what kind of file the name is.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestPlantedFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void linkAtTheNameIsReplacedNotFollowed_data();
    void linkAtTheNameIsReplacedNotFollowed();
    void fifoAtTheCacheIsNeverOpened();

private:
    void writeSettings(const QByteArray &setup);
    bool refresh();

    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<HeadlineGridModel> m_headlines;
    // Built on *m_headlines, so it is declared after the model and destroyed before it.
    std::unique_ptr<Ticker> m_ticker;
};

void TestPlantedFiles::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Both variables lead below the temporary folder, where the tests plant their links at
    // home/data, home/cache and config/autostart.
    qputenv("KIVOVORLIX_HOME", m_home.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    OnlineCheck::setOverride([] { return true; });
}

void TestPlantedFiles::init()
{
    // Each data row starts with empty folders. A link or file left by the row before would make
    // QFile::link() fail, as it does not replace an existing name.
    for (const QString &folder : {QStringLiteral("home"), QStringLiteral("config"), QStringLiteral("elsewhere")})
        QDir(m_home.filePath(folder)).removeRecursively();
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("home/data"))));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("home/cache"))));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("config/autostart"))));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("elsewhere"))));
    m_server = std::make_unique<TestHttpServer>();
    // Two items for each source; the 12 rows expected after a refresh are six sources times two.
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        TestHttpServer::Response response;
        const auto items = fixtures::numbered(info.title, QStringLiteral("http://www.heise.de/") + info.subscriptionKey,
                                              2);
        response.body = info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                         : fixtures::rdf(items, source == nsGolem);
        response.addHeader("ETag", "\"v1\"");
        m_server->setRoute(info.path, response);
    }
    m_server->setBody(QStringLiteral("/heise/seite.html"), "<html><body>Eine Seite</body></html>", "text/html");
    m_headlines = std::make_unique<HeadlineGridModel>();
    m_ticker = std::make_unique<Ticker>(*m_headlines);
}

void TestPlantedFiles::cleanup()
{
    m_ticker.reset();
    m_headlines.reset();
    m_server.reset();
}

void TestPlantedFiles::writeSettings(const QByteArray &setup)
{
    // Opened by name and truncated, so this has to run before anything is planted there, and
    // before LoadSettings() reads it. All four hosts lead to the local test server.
    QFile file(Ticker::settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray host = m_server->hostPort().toUtf8();
    file.write("[HOSTS]\nHeiseHost=" + host + "\nGolemHost=" + host + "\nPcweltHost=" + host + "\nCbaseHost=" + host
               + "\n[SETUP]\n" + setup);
}

bool TestPlantedFiles::refresh()
{
    QSignalSpy finished(m_ticker.get(), &Ticker::refreshFinished);
    // When RefreshNews() is false the wait is skipped, so a refresh that did not start fails at
    // once and not after 20 seconds.
    return m_ticker->refresh().RefreshNews() && finished.wait(20000);
}

void TestPlantedFiles::linkAtTheNameIsReplacedNotFollowed_data()
{
    QTest::addColumn<QString>("file"); // relative to the temporary folder
    QTest::addColumn<bool>("dangling"); // the link's target does not exist

    // Two kinds of link times four files make eight rows, named for example "dangling link at
    // temp.html".
    for (const bool dangling : {false, true}) {
        const char *kind = dangling ? "dangling link at " : "link at ";
        QTest::addRow("%ssetup.ini", kind) << QStringLiteral("home/data/setup.ini") << dangling;
        QTest::addRow("%stemp.html", kind) << QStringLiteral("home/data/temp.html") << dangling;
        QTest::addRow("%sthe feed cache", kind) << QStringLiteral("home/cache/golem.feed") << dangling;
        QTest::addRow("%sthe autostart entry", kind)
            << QStringLiteral("config/autostart/KivoVorlix.desktop") << dangling;
    }
}

void TestPlantedFiles::linkAtTheNameIsReplacedNotFollowed()
{
    QFETCH(QString, file);
    QFETCH(bool, dangling);

    // The folder exists even in the dangling rows. A write through the link could therefore create
    // the victim, and the existence check below would notice.
    const QString victim = m_home.filePath(QStringLiteral("elsewhere/victim"));
    if (!dangling) {
        QFile target(victim);
        QVERIFY(target.open(QIODevice::WriteOnly));
        QCOMPARE(target.write(VictimBytes), VictimBytes.size());
    }
    const QString path = m_home.filePath(file);
    // In the setup.ini row the name has to stay free for the link. The other rows need a real
    // settings file that leads to the test server.
    if (!file.endsWith(QLatin1String("setup.ini")))
        writeSettings("parsenews=1\nmirc=0\n");
    QVERIFY(QFile::link(victim, path));
    m_ticker->LoadSettings();

    if (file.endsWith(QLatin1String("setup.ini"))) {
        QString error;
        const bool saved = m_ticker->SaveSettings(&error);
        // A link is no settings file of ours, whether it leads anywhere or
        // not: refused, and said so; the link stays.
        QVERIFY(!saved);
        QVERIFY2(error.contains(QStringLiteral("keine gewöhnliche Datei")), qPrintable(error));
    } else if (file.endsWith(QLatin1String("temp.html"))) {
        QSignalSpy ready(m_ticker.get(), &Ticker::articleReady);
        m_ticker->loadArticle(m_server->hostPort() + QStringLiteral("/heise/seite.html"));
        QVERIFY(ready.wait(10000));
        QVERIFY(contentsOf(path).contains("Eine Seite"));
    } else if (file.endsWith(QLatin1String(".feed"))) {
        QVERIFY(refresh());
        QCOMPARE(m_headlines->rowCount(), 12);
        QVERIFY(contentsOf(path).startsWith("KivoVorlix-Feedcache"));
    } else {
        QString error;
        QVERIFY2(CreateShortcut(QStringLiteral("KivoVorlix"), QStringLiteral("start"),
                                QStringLiteral("data/kivovorlix.png"), true, &error),
                 qPrintable(error));
        QVERIFY(contentsOf(path).contains("[Desktop Entry]"));
    }

    // The link's target is as it was, or still absent.
    QCOMPARE(QFileInfo::exists(victim), !dangling);
    if (!dangling)
        QCOMPARE(contentsOf(victim), VictimBytes);
    // Whatever was written took the link's place.
    const QFileInfo written(path);
    // Asked first because isFile() follows links and would be true for a link to a regular file.
    // Only the setup.ini row may keep its link.
    if (written.isSymLink())
        QVERIFY2(file.endsWith(QLatin1String("setup.ini")), "a link is left where the file was written");
    else
        QVERIFY(written.isFile());
}

void TestPlantedFiles::fifoAtTheCacheIsNeverOpened()
{
    writeSettings("parsenews=1\nmirc=0\n");
    m_ticker->LoadSettings();
    const QString path = m_home.filePath(QStringLiteral("home/cache/heise.feed"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    {
        // The inner block ends the watch, and joins its thread, before the name is examined below.
        // An early return from a failed check joins it too.
        const FifoWatch watch(path);
        // Has to be registered before the refresh that warns. The test also fails if this exact
        // text, path included, never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(
                                 QStringLiteral("Die Datei „%1“ ist keine gewöhnliche Datei und wird nicht benutzt.")
                                     .arg(QDir::toNativeSeparators(path))));
        QVERIFY(refresh());
        // Heise is listed from its plain download; the FIFO stays as it is.
        QCOMPARE(m_headlines->rowCount(), 12);
        QCOMPARE(watch.readersSeen(), 0);
    }
    struct stat st;
    // lstat() looks at the name itself and follows no link. A FIFO and a regular file both pass
    // here, a symbolic link does not.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode));
}

QTEST_GUILESS_MAIN(TestPlantedFiles)
#include "tst_plantedfiles.moc"
