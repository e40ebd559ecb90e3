// The program's windows on a real X desktop: Xvfb with the openbox window
// manager, a trayer tray and the dunst notification daemon on a private
// session bus. The main window comes back from the tray, from being
// minimized and from behind another program's window, every way the user
// asks for it; the popup shows as a notification without a frame, clear of
// the tray. What counts is what the X server and the window manager say.
#include "feeds/newssource.h"
#include "platform/apppaths.h"
#include "platform/onlinecheck.h"
#include "platform/singleinstance.h"
#include "feeds/refreshcycle.h"
#include "feeds/headlinegrid.h"
#include "ticker/ticker.h"
#include "windows/newsalert.h"
#include "windows/programwindows.h"
#include "mainwindowrig.h"
#include "windows/trayicon.h"

#include "feedfixtures.h"
#include "testhttpserver.h"
#include "widgetlookup.h"
#include "xdesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kivo;
using testsupport::part;

namespace {

constexpr int Patience = 20000;

enum class From { StartedInTray, Minimized, Behind };
enum class Way { Notification, TrayClick, SecondStart, MenuRestore };

} // namespace

Q_DECLARE_METATYPE(From)
Q_DECLARE_METATYPE(Way)

class TestDesktopWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void comesBack_data();
    void comesBack();
    void notificationTwentyTimesInARow();
    void popupIsANotificationClearOfTheTray();

private:
    TfrmMainKivoVorlix &main() const { return m_windows->frmMainKivoVorlix; }
    quint32 mainId() const { return quint32(main().windowHandle()->winId()); }
    QRect trayIconRect() const;
    void serveFeeds(const QString &golemTop);
    void putInto(From from, bool announce);
    void bringBack(Way way);
    QString shownRaisedActiveMaximized() const;

    QTemporaryDir m_home;
    xdesktop::Programs m_desktop;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ProgramWindowsRig> m_windows;
    std::unique_ptr<SingleInstance> m_instance;
    quint32 m_other = 0; // another program's window
    int m_news = 0;
};

void TestDesktopWindows::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "kein Sitzungsbus (dbus-run-session)");

    QString why;
    QVERIFY2(m_desktop.start(QStringLiteral("openbox"), {}, &why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(xdesktop::rootProperty("_NET_SUPPORTING_WM_CHECK").contains(QLatin1Char('#')), Patience);
    QVERIFY2(m_desktop.start(QStringLiteral("trayer"),
                             {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                              QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                              QStringLiteral("--height"), QStringLiteral("24")},
                             &why),
             qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), Patience);
    // dunst with its design settings, not the machine's.
    QProcessEnvironment dunstEnv = QProcessEnvironment::systemEnvironment();
    dunstEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    QVERIFY2(m_desktop.start(QStringLiteral("dunst"), {}, &why, dunstEnv), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 QStringLiteral("org.freedesktop.Notifications")),
                             Patience);
    QVERIFY2(m_desktop.start(QStringLiteral("xmessage"),
                             {QStringLiteral("-geometry"), QStringLiteral("500x200+100+100"), QStringLiteral("-title"),
                              QStringLiteral("Ein anderes Programm"), QStringLiteral("Ein anderes Programm")},
                             &why),
             qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT((m_other = xdesktop::windowNamed(QStringLiteral("^Ein anderes Programm$"))) != 0,
                             Patience);

    m_server = std::make_unique<TestHttpServer>();
    serveFeeds(QStringLiteral("Golem 0"));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data"))));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[setup]\nstartmini=1\n[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%1/start\n")
                  .arg(m_server->hostPort())
                  .toUtf8());
    ini.close();

    m_windows = std::make_unique<ProgramWindowsRig>();
    part<QTimer>(&main(), "startTimer")->stop();
    // Each case refreshes at once; the pause against a held F5 is not tested here.
    main().ticker().refresh().setRequestPause(0);
    m_instance = std::make_unique<SingleInstance>(AppPaths::dataFolder());
    QCOMPARE(m_instance->claim(), SingleInstance::Claim::Running);
    m_windows->followShowRequests(*m_instance);
    main().showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    QTRY_VERIFY_WITH_TIMEOUT(trayIconRect().width() > 4, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(xdesktop::property(mainId(), "_NET_WM_STATE").contains(QStringLiteral("MAXIMIZED_HORZ")),
                             Patience);
    // The first refresh brings every source's top headline; later ones only Golem's.
    QSignalSpy refreshed(&main().ticker().refresh(), &RefreshCycle::refreshFinished);
    main().brefreshClick();
    QVERIFY(refreshed.wait(Patience));
}

void TestDesktopWindows::cleanupTestCase()
{
    if (m_windows)
        main().close();
    m_windows.reset();
    m_instance.reset();
}

QRect TestDesktopWindows::trayIconRect() const
{
    const auto *icon = main().trayIcon().findChild<QSystemTrayIcon *>();
    return icon ? icon->geometry() : QRect();
}

void TestDesktopWindows::serveFeeds(const QString &golemTop)
{
    const QString site = QStringLiteral("http://") + m_server->hostPort();
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        auto items = fixtures::numbered(info.title, site + QStringLiteral("/s%1-").arg(int(source)), 2);
        if (source == nsGolem)
            items.first() = {golemTop, site + QStringLiteral("/golem-%1.html").arg(m_news)};
        m_server->setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                      : fixtures::rdf(items, info.firstItemIndex == 2));
        for (const auto &item : items)
            m_server->setBody(QUrl(item.second).path(), "<html><body><p>Artikel</p></body></html>", "text/html");
    }
    m_server->setBody(QStringLiteral("/start"), "<html><body>Start</body></html>", "text/html");
}

// Puts the shown main window out of the user's sight; with `announce` a
// refresh then brings a new top headline and the desktop shows the notification.
void TestDesktopWindows::putInto(From from, bool announce)
{
    // Nothing left from before: a notification closed now would be taken for the new one.
    xdesktop::run(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    QTRY_VERIFY_WITH_TIMEOUT(main().alert().shownNotification() == 0, Patience);
    QSignalSpy refreshed(&main().ticker().refresh(), &RefreshCycle::refreshFinished);
    switch (from) {
    case From::StartedInTray:
        // What the start timer does with "KivoVorlix minimiert Starten": to
        // the tray, then the refresh.
        main().tStartTimer();
        QVERIFY(refreshed.wait(Patience));
        break;
    case From::Minimized:
        xdesktop::run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(mainId())});
        QTRY_VERIFY2_WITH_TIMEOUT(main().isHidden(),
                                  qPrintable(QStringLiteral("state %1: ").arg(int(main().windowState()))
                                             + xdesktop::property(mainId(), "WM_STATE")
                                             + xdesktop::property(mainId(), "_NET_WM_STATE")),
                                  Patience);
        break;
    case From::Behind:
        xdesktop::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(m_other)});
        QTRY_VERIFY_WITH_TIMEOUT(xdesktop::activeWindow() == m_other && !main().isActiveWindow(), Patience);
        break;
    }
    if (from != From::Behind)
        QTRY_VERIFY_WITH_TIMEOUT(!xdesktop::isViewable(mainId()), Patience);
    if (!announce)
        return;
    // The program knows it is in the background: only then does it announce.
    QTRY_VERIFY2_WITH_TIMEOUT(!QApplication::activeWindow(),
                              qPrintable(QApplication::activeWindow() ? QApplication::activeWindow()->objectName()
                                                                      : QString()),
                              Patience);
    // A refresh now brings a new top headline.
    serveFeeds(QStringLiteral("Golem Neuigkeit %1").arg(++m_news));
    refreshed.clear();
    main().brefreshClick();
    QVERIFY(refreshed.wait(Patience));
    QVERIFY(main().alert().lastWentToDesktop());
    QTRY_VERIFY_WITH_TIMEOUT(main().alert().shownNotification() != 0, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(xdesktop::run(QStringLiteral("dunstctl"),
                                           {QStringLiteral("count"), QStringLiteral("displayed")})
                                     .trimmed()
                                     .toInt()
                                 > 0,
                             Patience);
}

void TestDesktopWindows::bringBack(Way way)
{
    switch (way) {
    case Way::Notification:
        // "Öffnen", as a click on the notification chooses it.
        xdesktop::run(QStringLiteral("dunstctl"), {QStringLiteral("action"), QStringLiteral("0")});
        break;
    case Way::TrayClick:
        xdesktop::clickAt(trayIconRect().center());
        break;
    case Way::SecondStart: {
        QProcess later;
        later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        later.start(QStringLiteral(KIVO_EXECUTABLE), {});
        // This process answers the later one: its loop keeps running meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, Patience);
        QCOMPARE(later.exitCode(), 0);
        QVERIFY(later.readAllStandardOutput().contains("in den Vordergrund geholt"));
        break;
    }
    case Way::MenuRestore: {
        QMenu *menu = main().trayIcon().popUp();
        xdesktop::clickAt(trayIconRect().center(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), Patience);
        QAction *restore = part<QAction>(menu, "restoreAction");
        QCOMPARE(restore->text(), QStringLiteral("&Wiederherstellen"));
        xdesktop::clickAt(menu->mapToGlobal(menu->actionGeometry(restore).center()));
        break;
    }
    }
}

// Empty when the main window is mapped, on top of the other program's
// window, the active window and maximized, as the X server and the window
// manager say; else what is not so.
QString TestDesktopWindows::shownRaisedActiveMaximized() const
{
    const quint32 window = mainId();
    QStringList wrong;
    if (!xdesktop::isViewable(window))
        wrong << QStringLiteral("not mapped") + xdesktop::property(window, "WM_HINTS")
                     + xdesktop::property(window, "WM_STATE");
    const quint32 active = xdesktop::activeWindow();
    if (active != window)
        wrong << QStringLiteral("_NET_ACTIVE_WINDOW is %1, not %2").arg(xdesktop::hex(active), xdesktop::hex(window));
    const QList<quint32> stack = xdesktop::stacking();
    if (stack.indexOf(window) < stack.indexOf(m_other))
        wrong << QStringLiteral("below the other window");
    const QString state = xdesktop::property(window, "_NET_WM_STATE");
    if (!state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"))
        || !state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")) || state.contains(QStringLiteral("HIDDEN")))
        wrong << state;
    return wrong.join(QStringLiteral("; "));
}

void TestDesktopWindows::comesBack_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<From>("from");
    const std::pair<const char *, Way> ways[] = {{"notification", Way::Notification},
                                                 {"tray click", Way::TrayClick},
                                                 {"second start", Way::SecondStart},
                                                 {"menu restore", Way::MenuRestore}};
    const std::pair<const char *, From> froms[] = {{"started in the tray", From::StartedInTray},
                                                   {"minimized", From::Minimized},
                                                   {"behind", From::Behind}};
    for (const auto &[wayName, way] : ways) {
        for (const auto &[fromName, from] : froms)
            QTest::addRow("%s, %s", wayName, fromName) << way << from;
    }
}

void TestDesktopWindows::comesBack()
{
    QFETCH(Way, way);
    QFETCH(From, from);
    putInto(from, way == Way::Notification);
    if (QTest::currentTestFailed())
        return;
    bringBack(way);
    if (QTest::currentTestFailed())
        return;
    QString wrong;
    QTRY_VERIFY2_WITH_TIMEOUT((wrong = shownRaisedActiveMaximized()).isEmpty(), qPrintable(wrong), Patience);
}

void TestDesktopWindows::notificationTwentyTimesInARow()
{
    const From froms[] = {From::StartedInTray, From::Minimized, From::Behind};
    for (int round = 0; round < 20; ++round) {
        putInto(froms[round % 3], true);
        if (QTest::currentTestFailed())
            return;
        bringBack(Way::Notification);
        QString wrong;
        QTRY_VERIFY2_WITH_TIMEOUT((wrong = shownRaisedActiveMaximized()).isEmpty(),
                                  qPrintable(QStringLiteral("try %1: %2").arg(round + 1).arg(wrong)), Patience);
        // The announced headline is the one opened.
        const qsizetype row = main().newsModel().links().indexOf(m_server->hostPort()
                                                                 + QStringLiteral("/golem-%1.html").arg(m_news));
        QVERIFY2(row >= 0, qPrintable(main().newsModel().links().join(QLatin1Char(' '))));
        QTRY_COMPARE_WITH_TIMEOUT(main().currentNewsRow(), int(row), Patience);
    }
}

void TestDesktopWindows::popupIsANotificationClearOfTheTray()
{
    TfrmNewsPopUp &popup = m_windows->frmNewsPopUp;
    // Half-way through opening, what the X server shows of the popup.
    QRect halfShape;
    QRect halfStrip;
    QList<quint32> halfFrame;
    connect(&popup, &TfrmNewsPopUp::maskStepped, this, [&](const QRegion &shown) {
        const QRect strip = shown.boundingRect();
        if (halfShape.isNull() && strip.width() > popup.width() / 4 && strip.width() < popup.width() * 3 / 4) {
            const auto id = quint32(popup.winId());
            halfStrip = strip;
            halfShape = xdesktop::boundingShape(id);
            halfFrame = xdesktop::frameExtents(id);
        }
    });
    QSignalSpy appeared(&popup, &TfrmNewsPopUp::appeared);
    main().ShowPopup();
    QVERIFY(appeared.wait(Patience));
    const auto id = quint32(popup.winId());
    QVERIFY(xdesktop::isViewable(id));
    // For a person to look at, once drawn: KIVO_TEST_SHOTS names a folder.
    if (const QString shots = qEnvironmentVariable("KIVO_TEST_SHOTS"); !shots.isEmpty()) {
        QTest::qWait(300);
        xdesktop::run(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), shots + QStringLiteral("/popup-open.png")});
    }

    // A notification, without the window manager's frame; above the others
    // and never the active window.
    const QString type = xdesktop::property(id, "_NET_WM_WINDOW_TYPE");
    QVERIFY2(type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NOTIFICATION")), qPrintable(type));
    QVERIFY2(xdesktop::property(id, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE")),
             qPrintable(xdesktop::property(id, "_NET_WM_STATE")));
    const QList<quint32> frame = xdesktop::frameExtents(id);
    QVERIFY2(frame.isEmpty() || frame == QList<quint32>({0, 0, 0, 0}),
             qPrintable(xdesktop::property(id, "_NET_FRAME_EXTENTS")));
    QVERIFY(xdesktop::activeWindow() != id);
    // The caption is the program's title, in the popup's own caption bar.
    QCOMPARE(popup.windowTitle(), main().windowTitle());

    // It opened as a strip: half-way only the strip showed, with nothing of
    // a frame around it.
    QVERIFY(!halfShape.isNull());
    // (The X server may be a step or more behind the strip of the moment,
    // but each strip is centred in the popup.)
    QVERIFY2(halfShape.width() > 0 && halfShape.width() < popup.width() && halfShape.height() == popup.height()
                 && qAbs(halfShape.center().x() - halfStrip.center().x())
                        <= 1 + qAbs(halfShape.width() - halfStrip.width()) / 2
                 && qAbs(halfShape.center().x() - popup.rect().center().x()) <= 1,
             qPrintable(xdesktop::info(id, {QStringLiteral("-shape")})));
    QVERIFY(halfFrame.isEmpty() || halfFrame == QList<quint32>({0, 0, 0, 0}));

    // In the screen's corner, inside the work area, clear of the tray.
    const QRect outer = xdesktop::withFrame(id);
    const QRect screen = popup.screen()->geometry();
    QVERIFY2(xdesktop::workArea().contains(outer),
             qPrintable(
                 QStringLiteral("%1,%2 %3x%4").arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height())));
    QVERIFY(!outer.intersects(trayIconRect()));
    QVERIFY(outer.right() > screen.right() - 200 && outer.bottom() > screen.bottom() - 120);

    QSignalSpy disappeared(&popup, &TfrmNewsPopUp::disappeared);
    QVERIFY(disappeared.wait(Patience));
    QTRY_VERIFY_WITH_TIMEOUT(!xdesktop::isViewable(id), Patience);
}

QTEST_MAIN(TestDesktopWindows)
#include "tst_desktopwindows.moc"
