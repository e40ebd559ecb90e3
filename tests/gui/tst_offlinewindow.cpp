// The main window without a network: the list stays, the status bar says so
// with the next try, an empty browser pane shows a page that says the same
// (dark in a dark palette), and the network's return refreshes at once. And
// the browser's page scripts, which the settings can switch off. The browser
// asks for German pages and shows its own error pages in German.
#include "feeds/headlinegrid.h"
#include "kit/german.h"
#include "mainwindowrig.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"
#include "windows/browserview.h"
#include "windows/mainwindow.h"

#include "feedfixtures.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEngineProfile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QtTest>

#include "pageanswer.h"

using namespace kivo;
using testsupport::part;

// Each test gets a fresh local server, an emptied home directory and a network check that says
// yes. The three main-window tests write setup.ini first and then make the window. They run
// refreshes through refreshNow() and read the pane through pageText(). The last test makes a
// BrowserView alone.
class TestOfflineWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noNetworkIsShown_data();
    void noNetworkIsShown();
    void noticeFollowsTheWindowColours_data();
    void noticeFollowsTheWindowColours();
    void pageScriptsFollowTheSetting_data();
    void pageScriptsFollowTheSetting();
    void browserAsksForGermanAndShowsGermanErrors();

private:
    void writeSettings(const QString &host, const QString &more = QString());
    void openWindow();
    bool refreshNow();
    QString pageText();
    QStringList titles() const;

    // One directory for the whole run, so the path put into the environment in initTestCase()
    // stays right while init() empties it before each test.
    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_server;
    // Declared after the server, so it is also destroyed before it, the order cleanup() keeps.
    std::unique_ptr<TfrmMainKivoVorlix> m_window;
};

// Runs once before the first window or browser view is made, so all of them find the home
// directory and the German texts in place.
void TestOfflineWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    // As the program does right after making the application.
    QVERIFY2(German::install(*QCoreApplication::instance()),
             "Qt's German catalogue is missing (Debian: qt6-translations-l10n)");
}

void TestOfflineWindow::init()
{
    OnlineCheck::setOverride([] { return true; });
    m_server = std::make_unique<TestHttpServer>();
    const QString site = QStringLiteral("http://") + m_server->hostPort();
    // Two headlines for each source. The 12 rows that noNetworkIsShown() expects depend on this 2,
    // so change them together.
    for (NewsSource source : allNewsSources())
        m_server->setBody(sourceInfo(source).path,
                          fixtures::rss(fixtures::numbered(QStringLiteral("Meldung %1 ").arg(int(source)),
                                                           site + QStringLiteral("/news/%1").arg(int(source)), 2)));
    m_server->setBody(QStringLiteral("/KivoVorlix"), "<html><body>Startseite</body></html>", "text/html");
    // This deletes the home directory itself too; mkpath() then makes it again under the same
    // path, with the data directory that writeSettings() needs to open its file.
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
}

void TestOfflineWindow::cleanup()
{
    // The window goes first, while the server it loads from and the override it was tested with
    // still exist.
    m_window.reset();
    m_server.reset();
    OnlineCheck::setOverride({});
}

// Points the four feed hosts at `host`, but the home page stays on the test server, so a test can
// make the feeds fail by name alone. `more` is added at the end and may open a section of its own.
// The three values go into one arg() call, so a percent sign in one of them is not taken for a
// place to fill.
void TestOfflineWindow::writeSettings(const QString &host, const QString &more)
{
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%2/KivoVorlix\n[SETUP]\nautoupdate=1\nintervall=5\n%3")
                  .arg(host, m_server->hostPort(), more)
                  .toUtf8());
}

bool TestOfflineWindow::refreshNow()
{
    // The spy must exist before the click: a refresh can end within brefreshClick(), and wait()
    // only sees signals that come after it is called. Hence the count is looked at first.
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    // Refreshes here follow each other faster than a person's.
    m_window->ticker().refresh().setRequestPause(0);
    m_window->brefreshClick();
    return done.count() > 0 || done.wait(20000);
}

// Turns the engine's asynchronous answer into a return value by running the event loop until the
// callback has come. After 20 seconds without one it returns a text whose small "keine" does not
// match the "Keine" the notice tests look for, as contains() minds the case.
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
    // No row has both flags set: a first refresh that fills the list needs a host that answers.
    QTest::newRow("after a refresh, the system says so") << true << false;
}

void TestOfflineWindow::noNetworkIsShown()
{
    QFETCH(bool, listedBefore);
    QFETCH(bool, noName);

    // The top-level name "invalid" is reserved and never resolves, so looking up this host fails
    // on any machine.
    writeSettings(noName && !listedBefore ? QStringLiteral("kivo-nirgends.invalid") : m_server->hostPort());
    m_window = std::make_unique<MainWindowRig>();
    // Stopped so that what this timer would start does not mix with the refreshes the test makes
    // itself.
    part<QTimer>(&*m_window, "startTimer")->stop();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(&*m_window));
    BrowserView &browser = m_window->browser();

    if (listedBefore) {
        QVERIFY(refreshNow());
        QCOMPARE(m_window->newsModel().rowCount(), 12);
        // The start page must be in the pane before the network goes, as the later checks want to
        // find it still there.
        QTRY_COMPARE_WITH_TIMEOUT(browser.url().path(), QStringLiteral("/KivoVorlix"), 20000);
    }
    // Empty in the two rows without a first refresh, so there the comparison below means that the
    // failed refresh added nothing.
    const QStringList before = titles();
    const QString lastRefresh = m_window->ticker().refresh().LastRefreshText();

    // Without a host name the check goes on saying that there is a network, so the window has to
    // learn of the failure from the feeds.
    if (!noName)
        OnlineCheck::setOverride([] { return false; });
    QVERIFY(refreshNow());

    QCOMPARE(titles(), before);
    QCOMPARE(m_window->newsModel().headerText().trimmed(), QStringLiteral("News Meldungen"));
    const QString note = QStringLiteral("Keine Netzwerkverbindung – nächster Versuch um ");
    const QString status = m_window->statusText();
    QVERIFY2(status.startsWith(listedBefore ? m_window->ticker().refresh().statusWithNote(note) : note),
             qPrintable(status));
    // Something must follow the note, where the time of the next try belongs. The note has 47
    // characters, so from the start the status needs at least 48; after a refresh the length of
    // the last refresh text is added.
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
    // The notice loads asynchronously, so its text is asked for again until it is there.
    QTRY_VERIFY_WITH_TIMEOUT(pageText().contains(QLatin1String("Keine Netzwerkverbindung")), 20000);
    QVERIFY2(pageText().contains(QStringLiteral("Nächster Versuch um")), qPrintable(pageText()));
    // The feeds' host would still not resolve, so the network's return can only be played through
    // in the other row.
    if (noName)
        return;

    // The network is back: the refresh runs at once and the start page replaces the notice.
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    // Nothing clicks refresh here: the changed answer alone has to set off the cycle. The spy is
    // already listening, so a cycle that ends quickly is not missed.
    OnlineCheck::setOverride([] { return true; });
    QVERIFY(done.count() > 0 || done.wait(20000));
    QCOMPARE(m_window->newsModel().rowCount(), 12);
    // The note about the network must be gone, not just followed by newer text.
    QCOMPARE(m_window->statusText(), m_window->ticker().refresh().LastRefreshText());
    QVERIFY(!browser.showsNotice());
    QTRY_VERIFY_WITH_TIMEOUT(pageText().contains(QLatin1String("Startseite")), 20000);
}

// Call writeSettings() first, so that the window starts with this test's hosts and options.
void TestOfflineWindow::openWindow()
{
    m_window = std::make_unique<MainWindowRig>();
    part<QTimer>(&*m_window, "startTimer")->stop();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(&*m_window));
}

namespace {

// For light, no colour role is set in the palette. The dark one has backgrounds of lightness 30 to
// 58 and texts of 238 or 240.
QPalette windowColours(bool dark)
{
    QPalette palette;
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        palette.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
        palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        palette.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    }
    return palette;
}

// "rgb(r, g, b)" as the engine computes a colour, by its lightness.
int lightnessOf(const QString &computed)
{
    // From "rgb(240, 240, 240)" the bracket is found at 3 and the 13 characters after it are split
    // into three numbers, giving lightness 240. A fourth part, the alpha of "rgba(...)", is
    // ignored, and a text with fewer than three parts gives -1.
    const qsizetype open = computed.indexOf(QLatin1Char('('));
    const QStringList parts = computed.mid(open + 1, computed.indexOf(QLatin1Char(')')) - open - 1)
                                  .split(QLatin1Char(','));
    if (parts.size() < 3)
        return -1;
    return QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt()).lightness();
}

} // namespace

void TestOfflineWindow::noticeFollowsTheWindowColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("changedLater"); // the palette changes while the program runs
    QTest::newRow("light") << false << false;
    QTest::newRow("dark from the start") << true << false;
    QTest::newRow("dark while it runs") << true << true;
}

void TestOfflineWindow::noticeFollowsTheWindowColours()
{
    QFETCH(bool, dark);
    QFETCH(bool, changedLater);
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application and a failed check returns early, so the guard
    // puts it back on every way out.
    const auto restore = qScopeGuard([before] { QApplication::setPalette(before); });
    if (!changedLater)
        QApplication::setPalette(windowColours(dark));
    writeSettings(m_server->hostPort());
    OnlineCheck::setOverride([] { return false; });
    openWindow();
    QVERIFY(refreshNow());
    BrowserView &browser = m_window->browser();
    QVERIFY(browser.showsNotice());
    // In this row the notice is already showing in the old colours, so it has to be redrawn and
    // not just made dark.
    if (changedLater)
        QApplication::setPalette(windowColours(dark));
    QTRY_COMPARE(m_window->ticker().darkPages(), dark);

    // What the engine made of the page: its colours, and the pixels it drew.
    QString colours;
    // The lambda runs again on each try. It waits for a loaded page with the notice's text whose
    // background is on the right side of 128; after a late palette change the light page may still
    // be there for a while.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            colours = testsupport::scriptAnswer(browser.page(),
                                                QStringLiteral(
                                                    "document.readyState + ';' + getComputedStyle(document.body)"
                                                    ".backgroundColor + ';' + getComputedStyle(document.body).color"))
                          .toString();
            return colours.startsWith(QLatin1String("complete;")) && pageText().contains(QLatin1String("Keine"))
                   && (lightnessOf(colours.section(QLatin1Char(';'), 1, 1)) < 128) == dark;
        }(),
        20000);
    const int background = lightnessOf(colours.section(QLatin1Char(';'), 1, 1));
    const int text = lightnessOf(colours.section(QLatin1Char(';'), 2, 2));
    // Stricter than the wait above: background and text must lie far apart, so a dark page with
    // dark text fails.
    QVERIFY2(dark ? background < 64 && text > 192 : background > 192 && text < 96, qPrintable(colours));
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Computed styles do not prove that anything was painted, so a pixel near the lower
            // right corner is checked too. An empty grab counts as -1 and is tried again, or it
            // would pass for dark.
            shot = browser.grab().toImage();
            const int corner = shot.isNull() ? -1 : shot.pixelColor(shot.width() - 4, shot.height() - 4).lightness();
            return corner >= 0 && (dark ? corner < 64 : corner > 192);
        }(),
        20000);
}

void TestOfflineWindow::pageScriptsFollowTheSetting_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("scripts");
    QTest::newRow("no section") << QString() << true;
    QTest::newRow("JavaScript=1") << QStringLiteral("[BROWSER]\nJavaScript=1\n") << true;
    QTest::newRow("JavaScript=0") << QStringLiteral("[BROWSER]\nJavaScript=0\n") << false;
}

void TestOfflineWindow::pageScriptsFollowTheSetting()
{
    QFETCH(QString, section);
    QFETCH(bool, scripts);
    // The script writes its sentence between two fixed ones. Once the last one can be read, the
    // parser is past the script, so a missing sentence means that it did not run.
    m_server->setBody(QStringLiteral("/skript.html"),
                      "<!DOCTYPE html><html><body><p>Vor dem Skript</p><script>document.body.insertAdjacentHTML("
                      "'beforeend', '<p>Das Skript schrieb hier</p>');</script><p>Nach dem Skript</p></body></html>",
                      "text/html");
    writeSettings(m_server->hostPort(), section);
    openWindow();
    BrowserView &browser = m_window->browser();
    QSignalSpy loaded(browser.page(), &QWebEnginePage::loadFinished);
    QVERIFY(browser.Navigate(QStringLiteral("http://%1/skript.html").arg(m_server->hostPort())));
    // A finished load could be that of another page, so the address has to match as well.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && browser.url().path() == QStringLiteral("/skript.html"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pageText().contains(QLatin1String("Nach dem Skript")), 20000);
    QCOMPARE(pageText().contains(QLatin1String("Das Skript schrieb hier")), scripts);
    QCOMPARE(browser.page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled), scripts);
}

void TestOfflineWindow::browserAsksForGermanAndShowsGermanErrors()
{
    BrowserView browser;
    QCOMPARE(browser.page()->profile()->httpAcceptLanguage(), QString::fromLatin1(German::AcceptLanguage));
    // A port that no one answers on: the browser's own error page.
    QTcpServer closed;
    // Without a port given, the system picks a free one. Closing the server again leaves a port
    // number that refuses connections.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QSignalSpy finished(&browser, &QWebEngineView::loadFinished);
    browser.resize(800, 600);
    browser.show();
    QVERIFY(browser.Navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    // A failed load also emits loadFinished, so this waits for the end of the attempt, not for
    // success.
    QVERIFY(finished.wait(30000));
    QString text;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            text = testsupport::plainTextOf(browser.page());
            return text.contains(QStringLiteral("nicht erreichbar"));
        }(),
        20000);
    // The German words alone could stand beside English ones, so the English sentence must be
    // absent too.
    QVERIFY2(!text.contains(QStringLiteral("can't be reached")), qPrintable(text));
}

QTEST_MAIN(TestOfflineWindow)

#include "tst_offlinewindow.moc"
