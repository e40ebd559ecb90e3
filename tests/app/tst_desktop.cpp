// The real program on a real X desktop: Xvfb with the openbox window manager
// and a trayer tray, looked at and clicked with the X tools a person's
// desktop answers to.
#include "feeds/newssource.h"

#include "dbustray.h"
#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kivo;
using namespace dbustray;

namespace {

// Milliseconds that a polling wait may last before it fails. Such a wait ends as soon as its
// condition holds, so the 30 seconds are spent in full only on a failure.
constexpr int Patience = 30000;

// Runs an X tool on the display; its standard output.
QString tool(const QString &display, const QString &program, const QStringList &arguments)
{
    // Blocks until the tool has ended. The exit code is not looked at: callers judge by the text
    // alone, and a search without a match simply yields an empty string.
    QProcess process;
    // setProcessEnvironment replaces the whole environment, so it is built from the test's own
    // one; PATH and the rest stay, and DISPLAY points to the given server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // Also false when the program could not be started; the kill then has nothing to do and the
    // output is empty. A tool that hangs is cut off after 10 seconds, and what it printed until
    // then is returned.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Xvfb on a free display, openbox and trayer on it; all end with it.
class Desktop
{
public:
    // Works in a fixed order: look for the tools, start the server, learn its display, then start
    // the clients that need that display. On false, *why holds a German message for the test log;
    // why must not be null.
    bool start(QString *why)
    {
        // Looked up beforehand so that a missing tool is reported by its name. Later it would show
        // just as empty output from tool() and end in a long wait that says little about the
        // cause.
        for (const char *needed : {"Xvfb", "openbox", "trayer", "xdotool", "xwininfo", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(needed)).isEmpty()) {
                *why = QStringLiteral("%1 fehlt (scripts/install-deps.sh installiert es)")
                           .arg(QString::fromLatin1(needed));
                return false;
            }
        }
        // Xvfb names the display it took on the descriptor it is given.
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // Descriptor 1 is standard output, so the display number arrives where readLine can fetch
        // it, and the separate channels keep error messages out of that line.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        // Waiting for the first output also waits for the server itself, which reports its display
        // number once it is ready for clients.
        if (!m_server.waitForReadyRead(10000)) {
            *why = QStringLiteral("Xvfb startet nicht");
            return false;
        }
        // The line holds the bare number and a line break: "99\n" becomes ":99". It has to be set
        // before startOn is called, which passes it on as DISPLAY.
        m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed());
        startOn(m_windowManager, QStringLiteral("openbox"), {});
        // Give the window manager its moment before the tray asks for a place.
        QTest::qWait(500);
        return startTray(why);
    }

    // Separate from start() so that a test can bring the tray back after stopTray(). Needs the
    // display name, and m_tray must not be running.
    bool startTray(QString *why)
    {
        startOn(m_tray, QStringLiteral("trayer"),
                {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
                 QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                 QStringLiteral("24")});
        // The right side runs only when no panel appeared within 10 seconds: the comma expression
        // stores the message and then yields false. qWaitFor keeps handling this process's events
        // between its looks.
        return QTest::qWaitFor([this] { return hasPanel(); }, 10000)
               || (*why = QStringLiteral("trayer zeigt kein Panel"), false);
    }

    // The desktop without its tray, as at a login before the panel is up.
    bool stopTray()
    {
        // Asks the tray to end first and uses force after 3 seconds, so that m_tray is free for
        // another startTray().
        m_tray.terminate();
        if (!m_tray.waitForFinished(3000)) {
            m_tray.kill();
            m_tray.waitForFinished();
        }
        // The end of the process and the removal of its window are seen in different places, so
        // the window tree is polled until the panel has left it.
        return QTest::qWaitFor([this] { return !hasPanel(); }, 10000);
    }

    // The quotes belong to the search text: a window listed as "panel" matches, while one listed
    // as "xfce4-panel" does not.
    bool hasPanel() const
    {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
            .contains(QStringLiteral("\"panel\""));
    }

    // The clients go first and the server last, so that tray and window manager can still end in
    // order while their display exists. After a start() that gave up halfway, the steps for a
    // process that was not started have no effect.
    ~Desktop()
    {
        for (QProcess *process : {&m_tray, &m_windowManager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString display() const { return m_display; }
    QString run(const QString &program, const QStringList &arguments) const
    {
        return tool(m_display, program, arguments);
    }

    // Returns without waiting for the program to be up; callers wait for its window or another
    // sign of it. The process stays the caller's, who has to end it, and its error output goes to
    // the test's own.
    void startOn(QProcess &process, const QString &program, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
    }

private:
    // Listed apart from the stopping order, which the destructor sets itself. m_display stays
    // empty until the server has named its display.
    QProcess m_server, m_windowManager, m_tray;
    QString m_display;
};

// The X window of the main window ("KivoVorlix v …"), 0 before it is there.
QString mainWindow(const Desktop &desktop)
{
    // xdotool takes the name as a regular expression. The anchor and the " v" leave out a window
    // titled just "KivoVorlix", such as the tray icon. Ids come one per line in decimal, and of
    // several matches the last one is taken; without a match the result is empty.
    const QStringList ids = desktop
                                .run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                                 QStringLiteral("^KivoVorlix v")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.isEmpty() ? QString() : ids.last();
}

// The tray icon: the program's window that trayer has taken in.
QString trayIcon(const Desktop &desktop)
{
    // Picks the icon from the window tree by title, both class names and size. A line such as
    // 0x1c00007 "KivoVorlix": ("KivoVorlix" "KivoVorlix") 24x24+0+0 gives the captures 0x1c00007,
    // 24 and 24. The multiline option lets ^ match at the start of each line of the tree.
    static const QRegularExpression
        line(QStringLiteral(R"(^\s*(0x[0-9a-f]+) "KivoVorlix": \("KivoVorlix" "KivoVorlix"\)\s+(\d+)x(\d+))"),
             QRegularExpression::MultilineOption);
    const QString tree = desktop.run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    // Windows of 4 pixels or less in width or height are passed over: a 1x1 window with the same
    // names is skipped, a 24x24 one is returned. The first that fits wins; an empty string means
    // there is no icon yet.
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2).toInt() > 4 && m.captured(3).toInt() > 4)
            return m.captured(1);
    }
    return QString();
}

// Viewable means that the window and its ancestors are mapped. A minimized or hidden window gives
// false, but one fully covered by another still gives true, so being in front needs a different
// check. A window that no longer exists gives false too, as no such line is printed.
bool isViewable(const Desktop &desktop, const QString &window)
{
    return desktop.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
        .contains(QStringLiteral("Map State: IsViewable"));
}

} // namespace

// Runs the built program as a separate process and judges it from outside, through X tools, D-Bus
// and its files. Qt Test calls init() before and cleanup() after each test function and each data
// row, so they share neither display, server nor data folder.
class TestDesktop : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensMaximizedAndComesBackFromTheTrayWithOneClick();
    void oneActivationOnTheDBusTrayBringsTheWindowBack();
    void activationFromTheXfcePanelBringsTheWindowBack_data();
    void activationFromTheXfcePanelBringsTheWindowBack();
    void theXfcePanelHearsThatTheBlinkingIconNeedsAttention();
    void theAutostartEntryWaitsForTheTray();

private:
    // Held by pointer so that init() can make new ones for the next test and cleanup() can end
    // them in a chosen order.
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    // One process object serves the tests in turn. QProcess refuses to start while it is still
    // running, so cleanup() has to leave it stopped.
    QProcess m_program;
};

// Prepares everything except the program itself, which the tests start with their own environment
// and arguments. The settings have to be on disk by then.
void TestDesktop::init()
{
    m_desktop = std::make_unique<Desktop>();
    QString why;
    QVERIFY2(m_desktop->start(&why), qPrintable(why));
    m_server = std::make_unique<TestHttpServer>();
    // The local server answers at the path of each source, so that the tests do not depend on real
    // sites. The item links use the reserved domain ending .invalid, which does not resolve.
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(info.title, QStringLiteral("http://www.example.invalid/n"), 3);
        // The body follows the dialect the source is declared with: RSS for Rss, otherwise RDF,
        // whose flag is set when firstItemIndex is 2.
        m_server->setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                      : fixtures::rdf(items, info.firstItemIndex == 2));
    }
    // The path has to agree with ProductHomePage in the settings below, which leads the program's
    // start page to this server.
    m_server->setBody(QStringLiteral("/KivoVorlix"), "<html><body>Start</body></html>", "text/html");
    m_home = std::make_unique<QTemporaryDir>();
    // QFile creates no folders, so opening setup.ini would fail without this step.
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("data"))));
    QFile ini(m_home->filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // arg() puts the one host and port in all five places marked %1. The line break at the end
    // matters: two tests append a [SETUP] section, whose header must begin on a line of its own.
    ini.write(QStringLiteral("[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%1/KivoVorlix\n")
                  .arg(m_server->hostPort())
                  .toUtf8());
}

// Runs after a failed check as well, where the test function has returned early, so the tests need
// not stop the program themselves. Objects local to a test, such as a private bus, are already
// gone by now.
void TestDesktop::cleanup()
{
    // The program ends before the things it uses: its display, the server it fetches from and its
    // data folder, which QTemporaryDir deletes on reset. It gets 10 seconds to end by itself
    // before it is killed.
    if (m_program.state() != QProcess::NotRunning) {
        m_program.terminate();
        if (!m_program.waitForFinished(10000)) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }
    m_desktop.reset();
    m_server.reset();
    m_home.reset();
}

// Covers the way through an X11 tray: the window opens maximized, is minimized, returns with a
// single click on the icon and stays when the icon is clicked again.
void TestDesktop::opensMaximizedAndComesBackFromTheTrayWithOneClick()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program reads its data from the temporary folder. With the xcb platform set and
    // WAYLAND_DISPLAY removed, its window opens on the test's X server even when the tests run
    // inside a Wayland session.
    env.insert(QStringLiteral("KIVOVORLIX_HOME"), m_home->path());
    env.insert(QStringLiteral("DISPLAY"), m_desktop->display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_program.setProcessEnvironment(env);
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QStringLiteral(KIVO_EXECUTABLE), {});
    QVERIFY(m_program.waitForStarted());

    QString window;
    // The assignment is part of the condition, so each poll asks again and window keeps the id
    // with which the wait ended.
    QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindow(*m_desktop)).isEmpty(), Patience);
    // Maximized, also after the embedded browser made its native window anew
    // for the start page: asked once the first refresh is shown.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_home->filePath(QStringLiteral("data/KivoVorlix.sqlite"))), Patience);
    // The database file shows that the refresh has come far enough to store something, not that
    // the display has settled; hence the extra time. The id is then fetched anew, because a native
    // window made anew has a new one.
    QTest::qWait(3000);
    window = mainWindow(*m_desktop);
    const QString state = m_desktop->run(QStringLiteral("xprop"),
                                         {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
    // The two directions are separate states, so a window maximized in only one of them fails. The
    // message shows the property as it was found.
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"))
                 && state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")),
             qPrintable(state));

    // Minimized, only the tray icon is left; one click on it brings the window back.
    QString tray;
    QTRY_VERIFY_WITH_TIMEOUT(!(tray = trayIcon(*m_desktop)).isEmpty(), Patience);
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    // Has to be seen before the click. Otherwise the window might still be mapped and the wait for
    // its return would succeed without the click having done anything.
    QTRY_VERIFY_WITH_TIMEOUT(!isViewable(*m_desktop, window), Patience);
    // With --window the position counts from the icon's upper left corner, wherever the tray has
    // put it. Moving and clicking with button 1 are chained in one call.
    m_desktop->run(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--window"), tray, QStringLiteral("8"),
                    QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(*m_desktop, window), Patience);
    // On a shown window another click leaves it as it is.
    m_desktop->run(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--window"), tray, QStringLiteral("8"),
                    QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
    // Nothing is expected to change here, and a poll would succeed at once. The fixed second gives
    // an unwanted reaction time to show.
    QTest::qWait(1000);
    QVERIFY(isViewable(*m_desktop, window));
    QCOMPARE(m_program.state(), QProcess::Running);
}

// Here the test process itself plays the tray, so calls from the program to TrayHost are answered
// only while this process handles events. The waits below do that.
void TestDesktop::oneActivationOnTheDBusTrayBringsTheWindowBack()
{
    SessionBus bus;
    QVERIFY2(bus.start(), "dbus-daemon startet nicht");
    QDBusConnection host = QDBusConnection::connectToBus(bus.address(), QStringLiteral("tray-host"));
    QVERIFY(host.isConnected());
    TrayHost tray;
    // The object is registered before the service name, since a client may call as soon as the
    // name appears. Both are in place before the program starts and looks for a tray.
    QVERIFY(host.registerObject(QStringLiteral("/StatusNotifierWatcher"), &tray,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                    | QDBusConnection::ExportAllProperties));
    QVERIFY(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVOVORLIX_HOME"), m_home->path());
    env.insert(QStringLiteral("DISPLAY"), m_desktop->display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Leads the program to the private bus with TrayHost on it, away from the bus of the session
    // in which the tests run.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_program.setProcessEnvironment(env);
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QStringLiteral(KIVO_EXECUTABLE), {});
    QVERIFY(m_program.waitForStarted());

    // The program's tray icon comes to this tray, not to trayer's.
    QTRY_VERIFY_WITH_TIMEOUT(!tray.items().isEmpty(), Patience);
    QString window;
    // Being viewable is part of the condition: a window not yet mapped would later pass as
    // minimized.
    QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindow(*m_desktop)).isEmpty() && isViewable(*m_desktop, window), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_home->filePath(QStringLiteral("data/KivoVorlix.sqlite"))), Patience);
    window = mainWindow(*m_desktop);
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    QTRY_VERIFY_WITH_TIMEOUT(!isViewable(*m_desktop, window), Patience);

    // One activation, as a click on the icon in that tray sends it.
    const QString item = tray.items().first();
    // Splits an entry at its first slash. ":1.5/StatusNotifierItem" has it at index 4 and gives
    // the service ":1.5" and the path "/StatusNotifierItem"; an entry without a slash is a service
    // alone and gets the customary path.
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? item : item.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
    QDBusMessage activate = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
    // Activate takes a screen position, x and y, as two integers.
    activate << 10 << 10;
    // The test keeps serving the tray host meanwhile: the program may ask it
    // things back. An item that has registered may still be exporting itself.
    QDBusMessage reply;
    // BlockWithGui keeps the event loop running during the call, so TrayHost can answer the
    // program; a plain Block would leave such questions waiting. An error reply leads to another
    // attempt, and the first reply of a different kind ends the loop.
    QTRY_VERIFY2_WITH_TIMEOUT((reply = host.call(activate, QDBus::BlockWithGui, 10000)).type()
                                  != QDBusMessage::ErrorMessage,
                              qPrintable(reply.errorMessage()), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(*m_desktop, mainWindow(*m_desktop)), Patience);
}

void TestDesktop::activationFromTheXfcePanelBringsTheWindowBack_data()
{
    // Each row is a run of its own with a fresh desktop: in the first the window has to be
    // restored, in the second it is mapped but another window is active.
    QTest::addColumn<bool>("behind");
    QTest::newRow("minimized") << false;
    QTest::newRow("behind another window") << true;
}

// The panel of Xfce hosts the tray of the D-Bus desktops; its click on the
// icon is the item's Activate, called here as the panel calls it.
void TestDesktop::activationFromTheXfcePanelBringsTheWindowBack()
{
    QFETCH(bool, behind);
    // Missing programs count as a failure, not as a skipped test. These two are looked up here
    // because Desktop::start() does not need them.
    if (QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
        QFAIL("xfce4-panel oder xmessage fehlt (scripts/install-deps.sh installiert es)");
    XfcePanelTray tray;
    const QString failed = tray.start(m_desktop->display());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QProcess other;
    m_desktop->startOn(other, QStringLiteral("xmessage"),
                       {QStringLiteral("-geometry"), QStringLiteral("500x200+100+100"),
                        QStringLiteral("Ein anderes Programm")});
    // A failed check leaves the function early, so the guard ends xmessage on each way out. It is
    // declared after the process and therefore runs before that object is destroyed.
    auto stop = qScopeGuard([&other] {
        other.terminate();
        if (!other.waitForFinished(5000)) {
            other.kill();
            other.waitForFinished();
        }
    });
    // start() returns once the bus connection stands, while the panel still needs time to claim
    // the watcher's name. The program is started after that, so that it finds a tray.
    QTRY_VERIFY_WITH_TIMEOUT(tray.hasWatcher(), Patience);

    m_program.setProcessEnvironment(tray.programEnvironment(m_home->path(), m_desktop->display()));
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QStringLiteral(KIVO_EXECUTABLE), {});
    QVERIFY(m_program.waitForStarted());

    // The program's icon is in the panel's tray.
    QList<std::pair<QString, QString>> registered;
    QTRY_VERIFY_WITH_TIMEOUT(!(registered = tray.items()).isEmpty(), Patience);
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindow(*m_desktop)).isEmpty() && isViewable(*m_desktop, window), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_home->filePath(QStringLiteral("data/KivoVorlix.sqlite"))), Patience);
    QTest::qWait(2000); // the start page shown, the window is the one it stays
    window = mainWindow(*m_desktop);

    QString otherWindow;
    if (behind) {
        // The search may print several ids; the first line is used, so "123\n456\n" gives "123".
        QTRY_VERIFY_WITH_TIMEOUT(!(otherWindow = m_desktop
                                                     ->run(QStringLiteral("xdotool"),
                                                           {QStringLiteral("search"), QStringLiteral("--class"),
                                                            QStringLiteral("xmessage")})
                                                     .section(QLatin1Char('\n'), 0, 0)
                                                     .trimmed())
                                      .isEmpty(),
                                 Patience);
        // Activation is a request to the window manager, so its result is polled on the root
        // window. xdotool names windows in decimal and xprop in hexadecimal: 23068673 is looked
        // for as 0x1600001.
        m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), otherWindow});
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop
                                     ->run(QStringLiteral("xprop"),
                                           {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                                     .contains(QStringLiteral("0x") + QString::number(otherWindow.toULong(), 16)),
                                 Patience);
    } else {
        m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
        QTRY_VERIFY_WITH_TIMEOUT(!isViewable(*m_desktop, window), Patience);
    }

    // The wait above ended with a non-empty list, so there is a first entry. The names refer into
    // registered, which has to stay unchanged while they are used.
    const auto &[service, path] = registered.first();
    QDBusMessage activate = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
    activate << 10 << 10;
    // A plain Block is enough here: the tray host is the panel, a process of its own, so the
    // program can get its answers without this one.
    const QDBusMessage reply = tray.host().call(activate, QDBus::Block, 10000);
    QVERIFY2(reply.type() != QDBusMessage::ErrorMessage, qPrintable(reply.errorMessage()));

    // Mapped, maximized as it opened, and the active window, as the window manager says.
    const QString activeId = QStringLiteral("0x") + QString::number(window.toULong(), 16);
    // In the second row this holds from the start, as a covered window stays viewable. There the
    // check of the active window below is what shows that the activation worked.
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(*m_desktop, window), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop
                                 ->run(QStringLiteral("xprop"),
                                       {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                                 .contains(activeId),
                             Patience);
    const QString state = m_desktop->run(QStringLiteral("xprop"),
                                         {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"))
                 && state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")),
             qPrintable(state));
}

// While the tray icon blinks for new headlines, the item tells the panel's
// tray that it needs attention, and that it is active again once the
// blinking stops: in its property Status, which a tray reads, and in its
// signal NewStatus.
void TestDesktop::theXfcePanelHearsThatTheBlinkingIconNeedsAttention()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")).isEmpty())
        QFAIL("xfce4-panel fehlt (scripts/install-deps.sh installiert es)");
    // Started in the tray, so that the first refresh finds the ticker in the
    // background and announces its headlines.
    QFile ini(m_home->filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::Append));
    // Appended before the program starts, as a section after the one init() wrote.
    ini.write("[SETUP]\nstartmini=1\n");
    ini.close();
    XfcePanelTray tray;
    const QString failed = tray.start(m_desktop->display());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QTRY_VERIFY_WITH_TIMEOUT(tray.hasWatcher(), Patience);

    m_program.setProcessEnvironment(tray.programEnvironment(m_home->path(), m_desktop->display()));
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QStringLiteral(KIVO_EXECUTABLE), {});
    QVERIFY(m_program.waitForStarted());

    QList<std::pair<QString, QString>> registered;
    QTRY_VERIFY_WITH_TIMEOUT(!(registered = tray.items()).isEmpty(), Patience);
    const auto [service, path] = registered.first();
    const QString sni = QStringLiteral("org.kde.StatusNotifierItem");
    StatusListener listener;
    // D-Bus does not repeat past signals for a late listener, so listening has to begin before the
    // refresh raises the first one. They are delivered while the waits below handle events.
    QVERIFY(tray.host().connect(service, path, sni, QStringLiteral("NewStatus"), &listener, SLOT(newStatus(QString))));
    // Asks the item anew on each call. Without an answer the result is an empty string, which
    // matches neither expected status, so the poll goes on.
    auto status = [&] { return tray.property(service, path, sni, QStringLiteral("Status")).toString(); };

    // The first refresh, with the window in the tray, brings new headlines.
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("NeedsAttention"), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(listener.statuses.contains(QStringLiteral("NeedsAttention")), Patience);
    // The headlines must not have brought the window up. Having no window with the title yet
    // counts as well as having one that is not mapped.
    QVERIFY(mainWindow(*m_desktop).isEmpty() || !isViewable(*m_desktop, mainWindow(*m_desktop)));

    // A click in the tray brings the window back and ends the blinking.
    QDBusMessage activate = QDBusMessage::createMethodCall(service, path, sni, QStringLiteral("Activate"));
    activate << 10 << 10;
    const QDBusMessage reply = tray.host().call(activate, QDBus::Block, 10000);
    QVERIFY2(reply.type() != QDBusMessage::ErrorMessage, qPrintable(reply.errorMessage()));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Active"), Patience);
    // Looks at the last status heard, not at any earlier one, as the item must end up active. The
    // list is not empty, since NeedsAttention was found in it above.
    QTRY_COMPARE_WITH_TIMEOUT(listener.statuses.value(listener.statuses.size() - 1), QStringLiteral("Active"),
                              Patience);
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(*m_desktop, mainWindow(*m_desktop)), Patience);
}

// The program as its autostart entry starts it at a login, with "KivoVorlix
// minimiert Starten", before the panel with the tray is up: minimized until
// the tray comes, then in the tray.
void TestDesktop::theAutostartEntryWaitsForTheTray()
{
    // init() has already started a tray; it is removed before the program starts to get the state
    // at a login.
    QVERIFY(m_desktop->stopTray());
    QFile ini(m_home->filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("[SETUP]\nstartmini=1\n");
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVOVORLIX_HOME"), m_home->path());
    env.insert(QStringLiteral("DISPLAY"), m_desktop->display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // No D-Bus tray either.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_program.setProcessEnvironment(env);
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QStringLiteral(KIVO_EXECUTABLE), {QStringLiteral("--autostart")});
    QVERIFY(m_program.waitForStarted());

    // WM_STATE is kept by the window manager and reads Iconic for a minimized window. isViewable()
    // cannot tell that from a window hidden in the tray, since both are unmapped.
    auto wmState = [this](const QString &window) {
        return m_desktop->run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
    };
    QString window;
    // The order matters: without a window the second part is not evaluated, so xprop is not called
    // with an empty id.
    QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindow(*m_desktop)).isEmpty()
                                 && wmState(window).contains(QStringLiteral("Iconic")),
                             Patience);
    QVERIFY(!isViewable(*m_desktop, window));
    QVERIFY(trayIcon(*m_desktop).isEmpty());

    QString why;
    QVERIFY2(m_desktop->startTray(&why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(!trayIcon(*m_desktop).isEmpty(), Patience);
    // The window has to leave the minimized state yet stay unmapped, which together mean that it
    // went to the tray and was not shown.
    QTRY_VERIFY2_WITH_TIMEOUT(!wmState(mainWindow(*m_desktop)).contains(QStringLiteral("Iconic")),
                              qPrintable(wmState(mainWindow(*m_desktop))), Patience);
    QVERIFY(!isViewable(*m_desktop, mainWindow(*m_desktop)));
    // An ended program would have no minimized and no viewable window either; this tells hidden
    // from gone.
    QCOMPARE(m_program.state(), QProcess::Running);
}

// Creates an application object without a GUI, so the test process needs no display of its own;
// the X server comes up later, in init().
QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
