// The real program, started as a user would start it.
#include "feeds/newssource.h"

#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivo;

namespace {

// Milliseconds. The waits that use it return as soon as their condition holds, so a generous limit
// costs time only in a failing run.
constexpr int Patience = 20000;

// Every feed of the catalogue, three headlines each, and the home page.
void serveFeeds(TestHttpServer &server)
{
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(info.title, QStringLiteral("http://www.example.invalid/n"), 3);
        // Rss sources get an rss body, the others an rdf one. The second rdf argument is true only
        // where firstItemIndex is 2.
        server.setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                   : fixtures::rdf(items, info.firstItemIndex == 2));
    }
    server.setBody(QStringLiteral("/KivoVorlix"), "<html><body>Start</body></html>", "text/html");
}

// A home whose settings send every feed to the server.
bool writeHosts(const QString &home, const TestHttpServer &server)
{
    if (!QDir().mkpath(home + QStringLiteral("/data")))
        return false;
    QFile ini(home + QStringLiteral("/data/setup.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(QStringLiteral("[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%1/KivoVorlix\n")
                  .arg(server.hostPort())
                  .toUtf8());
    return true;
}

// Starts from the test's own environment, because a process given an environment no longer
// inherits the rest, such as display or library paths.
QProcessEnvironment environmentFor(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVOVORLIX_HOME"), home);
    return env;
}

// Returns before the program is up; callers need waitForStarted before they may use its process
// id.
void startIn(QProcess &program, const QString &home)
{
    program.setProcessEnvironment(environmentFor(home));
    // Standard output stays apart from the error text, so a check can look for a message in just
    // one of them.
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(KIVO_EXECUTABLE), {});
}

// Whether the process has a handler of its own for the signal.
bool catches(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void startsRefreshesAndEndsOnSignal_data();
    void startsRefreshesAndEndsOnSignal();
    void secondStartBringsTheFirstToFront();
    void desktopProxyServesFeedsAndPages();
    void twoDataFoldersRunSideBySide();
    void signalEndsAStartThatWaitsForTheFirst();
    void whatCannotBeALockEndsTheStart_data();
    void whatCannotBeALockEndsTheStart();
};

void TestProgram::startsRefreshesAndEndsOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestProgram::startsRefreshesAndEndsOnSignal()
{
    QFETCH(int, signalNumber);
    TestHttpServer server;
    serveFeeds(server);

    // A first start in an empty folder: no data folder yet.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVOVORLIX_HOME"), home.path());
    // Whatever the first start might fetch stays on this machine.
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(KIVO_EXECUTABLE), {});
    QVERIFY(program.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.filePath(QStringLiteral("data"))).isDir(), 20000);

    ::kill(program.processId(), signalNumber);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Root gets the browser without its sandbox, and is told so once.
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(errors.count(QStringLiteral("läuft als root")), ::geteuid() == 0 ? 1 : 0);
    if (::geteuid() == 0)
        QVERIFY2(errors.contains(QStringLiteral("ohne Sandbox")), qPrintable(errors));
    // The browser engine's report of its set-up stays out of the user's terminal.
    for (const char *chatter : {"Init Parameters", "qt.webenginecontext:", "Sandboxing disabled by user"})
        QVERIFY2(!errors.contains(QLatin1String(chatter)), qPrintable(errors));

    // With the hosts in the settings file the feeds come from the loopback server.
    env.remove(QStringLiteral("http_proxy"));
    program.setProcessEnvironment(env);

    QVERIFY(writeHosts(home.path(), server));
    program.start(QStringLiteral(KIVO_EXECUTABLE), {});
    QVERIFY(program.waitForStarted(10000));
    // One second after start every feed is loaded once.
    for (NewsSource source : allNewsSources())
        QTRY_COMPARE_WITH_TIMEOUT(server.hits(sourceInfo(source).path), 1, 20000);
    ::kill(program.processId(), signalNumber);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// No proxy variable, but a GNOME desktop whose settings name a proxy: the
// feeds and the browser's start page go through it, under their own names.
void TestProgram::desktopProxyServesFeedsAndPages()
{
    if (!QFile::exists(QStringLiteral("/usr/share/glib-2.0/schemas/org.gnome.system.proxy.gschema.xml")))
        QSKIP("GNOME's proxy settings are not installed (gsettings-desktop-schemas)");
    TestHttpServer proxy;
    serveFeeds(proxy);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("data"))));
    QFile ini(home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[HOSTS]\nProductHomePage=http://www.example.com/KivoVorlix\n");
    ini.close();
    QTemporaryDir config;
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("glib-2.0/settings"))));
    QFile store(config.filePath(QStringLiteral("glib-2.0/settings/keyfile")));
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write("[system/proxy]\nmode='manual'\n\n[system/proxy/http]\nhost='127.0.0.1'\nport="
                + QByteArray::number(proxy.port()) + "\n");
    store.close();

    QProcess program;
    QProcessEnvironment env = environmentFor(home.path());
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("DESKTOP_SESSION"), QStringLiteral("gnome"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KIVO_EXECUTABLE), {});
    QVERIFY(program.waitForStarted(10000));
    // The feeds keep their publishers' names: only the proxy can answer them here.
    for (NewsSource source : allNewsSources())
        QTRY_COMPARE_WITH_TIMEOUT(proxy.hits(sourceInfo(source).path), 1, Patience);
    QTRY_VERIFY2_WITH_TIMEOUT(proxy.requestLines().contains("GET http://www.example.com/KivoVorlix HTTP/1.1"),
                              proxy.requestLines().join('\n').constData(), Patience);
    ::kill(program.processId(), SIGTERM);
    QVERIFY(program.waitForFinished(20000));
}

void TestProgram::secondStartBringsTheFirstToFront()
{
    TestHttpServer server;
    serveFeeds(server);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeHosts(home.path(), server));

    QProcess first;
    startIn(first, home.path());
    QVERIFY(first.waitForStarted(Patience));
    // Its event loop runs once the feeds are loaded.
    for (NewsSource source : allNewsSources())
        QTRY_COMPARE_WITH_TIMEOUT(server.hits(sourceInfo(source).path), 1, Patience);

    // --version answers without a display and leaves the running one alone.
    QProcess version;
    QProcessEnvironment bare = environmentFor(home.path());
    // An inherited platform such as offscreen would let a windowed start succeed even without a
    // display, so this variable goes too.
    bare.remove(QStringLiteral("QT_QPA_PLATFORM"));
    bare.remove(QStringLiteral("DISPLAY"));
    bare.remove(QStringLiteral("WAYLAND_DISPLAY"));
    version.setProcessEnvironment(bare);
    version.start(QStringLiteral(KIVO_EXECUTABLE), {QStringLiteral("--version")});
    QVERIFY(version.waitForFinished(Patience));
    QCOMPARE(version.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(version.readAllStandardOutput()).startsWith(QStringLiteral("KivoVorlix ")));
    QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("data/KivoVorlix.lock"))));

    QProcess second;
    startIn(second, home.path());
    QVERIFY(second.waitForStarted(Patience));
    QVERIFY(second.waitForFinished(Patience));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The line comes only once the first has shown its window.
    const QString said = QString::fromLocal8Bit(second.readAllStandardOutput());
    QVERIFY2(said.contains(QStringLiteral("KivoVorlix läuft bereits und wurde in den Vordergrund geholt.")),
             qPrintable(said + QString::fromLocal8Bit(second.readAllStandardError())));
    QCOMPARE(first.state(), QProcess::Running);
    // The second ended before it refreshed anything.
    for (NewsSource source : allNewsSources())
        QCOMPARE(server.hits(sourceInfo(source).path), 1);

    ::kill(first.processId(), SIGTERM);
    QVERIFY(first.waitForFinished(Patience));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    // An end by signal has to remove the lock file as well.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("data/KivoVorlix.lock"))));
}

void TestProgram::twoDataFoldersRunSideBySide()
{
    TestHttpServer server;
    serveFeeds(server);
    QTemporaryDir homeA, homeB;
    QVERIFY(homeA.isValid() && homeB.isValid());
    QVERIFY(writeHosts(homeA.path(), server));
    QVERIFY(writeHosts(homeB.path(), server));

    QProcess a, b;
    startIn(a, homeA.path());
    startIn(b, homeB.path());
    QVERIFY(a.waitForStarted(Patience));
    QVERIFY(b.waitForStarted(Patience));
    // Both refresh: every feed is loaded once by each.
    for (NewsSource source : allNewsSources())
        QTRY_COMPARE_WITH_TIMEOUT(server.hits(sourceInfo(source).path), 2, Patience);
    // Had one start yielded to the other, as in the test above, it would have ended and the hits
    // would have stayed at 1.
    QCOMPARE(a.state(), QProcess::Running);
    QCOMPARE(b.state(), QProcess::Running);
    QVERIFY(QFileInfo::exists(homeA.filePath(QStringLiteral("data/KivoVorlix.lock"))));
    QVERIFY(QFileInfo::exists(homeB.filePath(QStringLiteral("data/KivoVorlix.lock"))));

    for (QProcess *program : {&a, &b}) {
        ::kill(program->processId(), SIGTERM);
        QVERIFY(program->waitForFinished(Patience));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }
}

void TestProgram::signalEndsAStartThatWaitsForTheFirst()
{
    TestHttpServer server;
    serveFeeds(server);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeHosts(home.path(), server));

    QProcess first;
    startIn(first, home.path());
    QVERIFY(first.waitForStarted(Patience));
    for (NewsSource source : allNewsSources())
        QTRY_COMPARE_WITH_TIMEOUT(server.hits(sourceInfo(source).path), 1, Patience);
    // A first one that cannot answer keeps a second start waiting for its answer.
    ::kill(pid_t(first.processId()), SIGSTOP);

    QProcess second;
    startIn(second, home.path());
    QVERIFY(second.waitForStarted(Patience));
    QTRY_VERIFY_WITH_TIMEOUT(catches(second.processId(), SIGTERM) || second.state() == QProcess::NotRunning, Patience);
    ::kill(pid_t(second.processId()), SIGTERM);
    QVERIFY(second.waitForFinished(Patience));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // It gave up waiting rather than report what the first did with its request.
    const QString said = QString::fromLocal8Bit(second.readAllStandardOutput());
    QVERIFY2(!said.contains(QStringLiteral("läuft bereits")), qPrintable(said));

    ::kill(pid_t(first.processId()), SIGCONT);
    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(Patience));
    QCOMPARE(first.exitCode(), 0);
}

void TestProgram::whatCannotBeALockEndsTheStart_data()
{
    QTest::addColumn<bool>("fifo"); // else a folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << true << QStringLiteral("Sie ist eine benannte Pipe (FIFO), keine gewöhnliche Datei.");
    QTest::newRow("folder") << false << QStringLiteral("Unter diesem Namen liegt ein Ordner.");
}

void TestProgram::whatCannotBeALockEndsTheStart()
{
    QFETCH(bool, fifo);
    QFETCH(QString, reason);
    TestHttpServer server;
    serveFeeds(server);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeHosts(home.path(), server));
    const QString lock = home.filePath(QStringLiteral("data/KivoVorlix.lock"));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkpath(lock));

    QProcess program;
    startIn(program, home.path());
    QVERIFY(program.waitForStarted(10000));
    const bool ended = program.waitForFinished(Patience);
    if (!ended)
        program.kill();
    QVERIFY2(ended, "the start waits on what stands at the lock's name");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("Die Sperrdatei „%1“ kann nicht benutzt werden.").arg(lock)),
             qPrintable(errors));
    QVERIFY2(errors.contains(reason), qPrintable(errors));
    // Nothing was fetched: the program never got that far.
    QCOMPARE(server.hits(sourceInfo(nsHeise).path), 0);
}

// Windows belong to the child processes alone; the tests themselves need just an event loop, which
// the QTRY waits keep turning.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
