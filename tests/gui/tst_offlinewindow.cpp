// The main window without a network: the list stays, the status bar says so
// with the next try, an empty browser pane shows a page that says the same,
// and the network's return refreshes at once.
#include "feeds/headlinegrid.h"
#include "mainwindowrig.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"
#include "windows/browserview.h"
#include "windows/mainwindow.h"

#include "feedfixtures.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QtTest>

using namespace kivo;
using testsupport::part;

class TestOfflineWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noNetworkIsShown_data();
    void noNetworkIsShown();

private:
    void writeSettings(const QString &host);
    bool refreshNow();
    QString pageText();
    QStringList titles() const;

    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TfrmMainKivoVorlix> m_window;
};

void TestOfflineWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
}

void TestOfflineWindow::init()
{
    OnlineCheck::setOverride([] { return true; });
    m_server = std::make_unique<TestHttpServer>();
    const QString site = QStringLiteral("http://") + m_server->hostPort();
    for (NewsSource source : allNewsSources())
        m_server->setBody(sourceInfo(source).path,
                          fixtures::rss(fixtures::numbered(QStringLiteral("Meldung %1 ").arg(int(source)),
                                                           site + QStringLiteral("/news/%1").arg(int(source)), 2)));
    m_server->setBody(QStringLiteral("/KivoVorlix"), "<html><body>Startseite</body></html>", "text/html");
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
}

void TestOfflineWindow::cleanup()
{
    m_window.reset();
    m_server.reset();
    OnlineCheck::setOverride({});
}

void TestOfflineWindow::writeSettings(const QString &host)
{
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%2/KivoVorlix\n[SETUP]\nautoupdate=1\nintervall=5\n")
                  .arg(host, m_server->hostPort())
                  .toUtf8());
}

bool TestOfflineWindow::refreshNow()
{
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    // Refreshes here follow each other faster than a person's.
    m_window->ticker().refresh().setRequestPause(0);
    m_window->brefreshClick();
    return done.count() > 0 || done.wait(20000);
}

QString TestOfflineWindow::pageText()
{
    QString text;
    bool answered = false;
    m_window->browser().page()->toPlainText([&](const QString &plain) {
        text = plain;
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, 20000))
        return QStringLiteral("(keine Antwort)");
    return text;
}

QStringList TestOfflineWindow::titles() const
{
    QStringList list;
    for (int r = 0; r < m_window->newsModel().rowCount(); ++r)
        list << m_window->newsModel().title(r);
    return list;
}

void TestOfflineWindow::noNetworkIsShown_data()
{
    QTest::addColumn<bool>("listedBefore"); // a refresh with the network came first
    QTest::addColumn<bool>("noName"); // the feeds find no host name (else the system says so)
    QTest::newRow("from the start, the system says so") << false << false;
    QTest::newRow("from the start, no host name found") << false << true;
    QTest::newRow("after a refresh, the system says so") << true << false;
}

void TestOfflineWindow::noNetworkIsShown()
{
    QFETCH(bool, listedBefore);
    QFETCH(bool, noName);

    writeSettings(noName && !listedBefore ? QStringLiteral("kivo-nirgends.invalid") : m_server->hostPort());
    m_window = std::make_unique<MainWindowRig>();
    part<QTimer>(&*m_window, "startTimer")->stop();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(&*m_window));
    BrowserView &browser = m_window->browser();

    if (listedBefore) {
        QVERIFY(refreshNow());
        QCOMPARE(m_window->newsModel().rowCount(), 12);
        QTRY_COMPARE_WITH_TIMEOUT(browser.url().path(), QStringLiteral("/KivoVorlix"), 20000);
    }
    const QStringList before = titles();
    const QString lastRefresh = m_window->ticker().refresh().LastRefreshText();

    if (!noName)
        OnlineCheck::setOverride([] { return false; });
    QVERIFY(refreshNow());

    QCOMPARE(titles(), before);
    QCOMPARE(m_window->newsModel().headerText().trimmed(), QStringLiteral("News Meldungen"));
    const QString note = QStringLiteral("Keine Netzwerkverbindung – nächster Versuch um ");
    const QString status = m_window->statusText();
    QVERIFY2(status.startsWith(listedBefore ? m_window->ticker().refresh().statusWithNote(note) : note),
             qPrintable(status));
    QVERIFY(status.size() > (listedBefore ? lastRefresh.size() : 0) + note.size());
    QVERIFY(!part<QLabel>(&*m_window, "statusText")->toolTip().isEmpty());

    if (listedBefore) {
        // The page the user has stays.
        QVERIFY(!browser.showsNotice());
        QCOMPARE(browser.url().path(), QStringLiteral("/KivoVorlix"));
        QVERIFY(pageText().contains(QLatin1String("Startseite")));
        return;
    }
    // The empty pane says it too.
    QVERIFY(browser.showsNotice());
    QTRY_VERIFY_WITH_TIMEOUT(pageText().contains(QLatin1String("Keine Netzwerkverbindung")), 20000);
    QVERIFY2(pageText().contains(QStringLiteral("Nächster Versuch um")), qPrintable(pageText()));
    if (noName)
        return;

    // The network is back: the refresh runs at once and the start page replaces the notice.
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    OnlineCheck::setOverride([] { return true; });
    QVERIFY(done.count() > 0 || done.wait(20000));
    QCOMPARE(m_window->newsModel().rowCount(), 12);
    QCOMPARE(m_window->statusText(), m_window->ticker().refresh().LastRefreshText());
    QVERIFY(!browser.showsNotice());
    QTRY_VERIFY_WITH_TIMEOUT(pageText().contains(QLatin1String("Startseite")), 20000);
}

QTEST_MAIN(TestOfflineWindow)

#include "tst_offlinewindow.moc"
