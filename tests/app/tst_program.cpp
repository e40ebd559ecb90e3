// The real program, started as a user would start it.
#include "feeds/newssource.h"

#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace kivo;

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void startsRefreshesAndEndsOnSignal_data();
    void startsRefreshesAndEndsOnSignal();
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
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(info.title, QStringLiteral("http://www.example.invalid/n"), 3);
        server.setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                   : fixtures::rdf(items, info.firstItemIndex == 2));
    }
    server.setBody(QStringLiteral("/KivoVorlix"), "<html><body>Start</body></html>", "text/html");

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

    // With the hosts in the settings file the feeds come from the loopback server.
    env.remove(QStringLiteral("http_proxy"));
    program.setProcessEnvironment(env);

    QFile ini(home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%1/KivoVorlix\n").arg(server.hostPort()).toUtf8());
    ini.close();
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

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
