// A start with the user's session on a real X desktop (Xvfb, openbox) whose
// panel, with its tray (trayer), comes up after the ticker, or not at all:
// "KivoVorlix minimiert Starten" ends in the tray once it is there. What
// counts is what the X server and the window manager say. The window is the
// news column in a main window of its own, going into the tray and back as
// the program's main window does (which hands its start timer's work to the
// same tray window); the real program's start is tested on the desktop.
#include "feeds/newssource.h"
#include "kit/traywait.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"
#include "windows/program.h"
#include "windows/trayicon.h"
#include "windows/traywindow.h"
#include "newscolumnrig.h"

#include "feedfixtures.h"
#include "testhttpserver.h"
#include "xdesktop.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace kivo;
using namespace std::chrono_literals;

namespace {
constexpr int Patience = 20000;
constexpr int NoTray = -1;

// A main window around the news column that goes into the tray and comes
// back as the program's does; `startMinimized()` is its start timer's work
// with "KivoVorlix minimiert Starten".
class ColumnWindow : public QMainWindow
{
public:
    ColumnWindow()
        : m_column(new NewsColumnRig)
        , m_trayWindow(*this, m_column->program().tray())
    {
        setCentralWidget(m_column);
        setWindowTitle(m_column->program().title());
        TrayIcon &tray = m_column->program().tray();
        for (auto signal : {&TrayIcon::doubleClicked, &TrayIcon::clicked, &TrayIcon::restoreRequested})
            connect(&tray, signal, &m_trayWindow, &TrayWindow::restore);
    }

    Program &program() { return m_column->program(); }
    TrayIcon &trayIcon() { return program().tray(); }
    void startMinimized() { m_trayWindow.startInTray(program().trayWait()); }

private:
    NewsColumnRig *m_column;
    TrayWindow m_trayWindow;
};
} // namespace

class TestTrayAtLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startInTheTray_data();
    void startInTheTray();

private:
    ColumnWindow &main() const { return *m_window; }
    quint32 mainId() const { return quint32(main().windowHandle()->winId()); }
    QRect trayIconRect() const;
    quint32 trayIconWindow() const;
    bool isIconic() const { return xdesktop::property(mainId(), "WM_STATE").contains(QStringLiteral("Iconic")); }
    void startTray();

    QTemporaryDir m_home;
    xdesktop::Programs m_desktop;
    QProcess m_tray;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ColumnWindow> m_window;
};

void TestTrayAtLogin::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QString why;
    QVERIFY2(m_desktop.start(QStringLiteral("openbox"), {}, &why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(xdesktop::rootProperty("_NET_SUPPORTING_WM_CHECK").contains(QLatin1Char('#')), Patience);
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty(),
             "trayer fehlt (scripts/install-deps.sh installiert es)");

    m_server = std::make_unique<TestHttpServer>();
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(info.title, QStringLiteral("http://www.example.invalid/n"), 2);
        m_server->setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                      : fixtures::rdf(items, info.firstItemIndex == 2));
    }
    m_server->setBody(QStringLiteral("/start"), "<html><body>Start</body></html>", "text/html");
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data"))));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[setup]\nstartmini=1\n[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%1/start\n")
                  .arg(m_server->hostPort())
                  .toUtf8());
}

void TestTrayAtLogin::cleanup()
{
    m_window.reset();
    if (m_tray.state() != QProcess::NotRunning) {
        m_tray.terminate();
        if (!m_tray.waitForFinished(3000)) {
            m_tray.kill();
            m_tray.waitForFinished();
        }
    }
    // The next case starts on a desktop without a tray again.
    QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), Patience);
}

QRect TestTrayAtLogin::trayIconRect() const
{
    const auto *icon = main().trayIcon().findChild<QSystemTrayIcon *>();
    return icon ? icon->geometry() : QRect();
}

// The program's icon window that the tray has taken in, 0 before there is one.
quint32 TestTrayAtLogin::trayIconWindow() const
{
    const QString name = QRegularExpression::escape(QCoreApplication::applicationName());
    const QRegularExpression line(QStringLiteral(R"(^\s*(0x[0-9a-f]+) "%1": \("%1" "%1"\)\s+(\d+)x(\d+))").arg(name),
                                  QRegularExpression::MultilineOption);
    const QString tree = xdesktop::run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2).toInt() > 4 && m.captured(3).toInt() > 4)
            return m.captured(1).toUInt(nullptr, 16);
    }
    return 0;
}

void TestTrayAtLogin::startTray()
{
    m_tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_tray.setStandardOutputFile(QProcess::nullDevice());
    m_tray.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                  QStringLiteral("--height"), QStringLiteral("24")});
    QVERIFY(m_tray.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), Patience);
}

void TestTrayAtLogin::startInTheTray_data()
{
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<int>("trayLimitMs");
    QTest::addColumn<bool>("trayComes");
    QTest::addColumn<bool>("inTray");
    QTest::newRow("with the session, the tray comes later")
        << true << int(TrayWait::DefaultLimit.count()) << true << true;
    QTest::newRow("with the session, no tray in time") << true << 3000 << false << false;
    QTest::newRow("started by hand, the tray comes later") << false << NoTray << true << false;
}

void TestTrayAtLogin::startInTheTray()
{
    QFETCH(bool, withSession);
    QFETCH(int, trayLimitMs);
    QFETCH(bool, trayComes);
    QFETCH(bool, inTray);
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());

    // As main() does for the autostart entry's argument, before the start timer runs.
    m_window = std::make_unique<ColumnWindow>();
    if (withSession)
        main().program().startedWithSession(std::chrono::milliseconds(trayLimitMs));
    QCOMPARE(main().program().trayWait() != nullptr, withSession);
    main().showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    main().startMinimized();

    // No tray yet: the start timer minimizes the window, as without any tray.
    QTRY_VERIFY_WITH_TIMEOUT(main().isVisible() && (main().windowState() & Qt::WindowMinimized) && isIconic(),
                             Patience);
    QVERIFY(!xdesktop::isViewable(mainId()));

    if (!trayComes) {
        QSignalSpy gaveUp(main().program().trayWait(), &TrayWait::gaveUp);
        QVERIFY(gaveUp.wait(Patience));
    } else {
        startTray();
        if (!inTray) {
            // Nothing waits for the tray: give a moment in which anything
            // that did would have moved the window.
            QTest::qWait(3000);
        }
    }

    if (inTray) {
        // Gone from the screen and from the task list, the icon in the tray ...
        QTRY_VERIFY_WITH_TIMEOUT(main().isHidden() && !isIconic(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(trayIconRect().width() > 4, Patience);
        QVERIFY(!xdesktop::isViewable(mainId()));
        // ... whose click brings the window back, maximized as it opened.
        // The tray has mapped the icon in its place before a click can reach it.
        QTRY_VERIFY_WITH_TIMEOUT(xdesktop::isViewable(trayIconWindow()), Patience);
        xdesktop::clickAt(trayIconRect().center());
        QTRY_VERIFY_WITH_TIMEOUT(xdesktop::isViewable(mainId()), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(
            xdesktop::property(mainId(), "_NET_WM_STATE").contains(QStringLiteral("MAXIMIZED_HORZ")), Patience);
    } else {
        // Minimized, as a start without a tray leaves it.
        QVERIFY(main().isVisible());
        QVERIFY(main().windowState() & Qt::WindowMinimized);
        QVERIFY(isIconic());
        QVERIFY(!xdesktop::isViewable(mainId()));
    }
}

QTEST_MAIN(TestTrayAtLogin)
#include "tst_trayatlogin.moc"
