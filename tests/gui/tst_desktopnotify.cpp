// The alert through the desktop's notification service, against a service of
// the test's own on a private session bus, and the tray's tooltip while it
// blinks. The real main window refreshes from a loopback feed server.
#include "feeds/headlinegrid.h"
#include "mainwindowrig.h"
#include "platform/onlinecheck.h"
#include "platform/shortcut.h"
#include "ticker/ticker.h"
#include "windows/browserview.h"
#include "windows/mainwindow.h"
#include "windows/newsalert.h"
#include "windows/newspopup.h"
#include "windows/trayicon.h"

#include "feedfixtures.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;
using testsupport::part;

namespace {

// The same text serves twice on the bus, as the service name that createWindow registers and as
// the interface name that flushBus calls. NotificationDaemon repeats it as a literal in its
// Q_CLASSINFO, so the two have to stay equal or the calls no longer reach its slots.
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification service as the desktops have it: it notes every Notify and
// answers with its id; the test makes it send the user's answers.
class NotificationDaemon : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One received Notify. Notify fills it from a braced list, so the members must keep the order
    // used there; id is the number that was answered, not one the caller sent.
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };
    // In order of arrival, which lets the tests address the first or the latest call by index.
    // Each test row gets a new daemon and so starts with an empty list.
    QList<Call> calls;
    // Incremented before use, so the first fresh id is 41. Zero is never handed out and can stand
    // for "replaces nothing" and "nothing shown".
    uint lastId = 40;
    // A test that wants other capabilities sets them before the window exists, because the program
    // is expected to ask only once.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    int capabilityQuestions = 0;

public slots:
    // The slots are called through the bus, which matches them by name and argument types.
    // Renaming one or changing a parameter type changes the interface the program sees.
    QStringList GetCapabilities()
    {
        ++capabilityQuestions;
        return capabilities;
    }
    // Qt sends the return value and the three reference parameters back as four output values. The
    // slot touches neither calls nor capabilityQuestions, which is why flushBus can use it without
    // disturbing a count.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("Test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("Testdienst");
    }
    // The unnamed last parameter is the timeout. It is not recorded, but it has to stay, since
    // without it the signature would no longer match a standard Notify call.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        // A replacement keeps its number and uses up no new one: after a first call answered with
        // 41, a call replacing 41 gets 41 again, and the next one with replacesId 0 gets 42.
        const uint id = replacesId != 0 ? replacesId : ++lastId;
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, id});
        return id;
    }
    // Reason 3 is the specification's code for a notification closed by this very call.
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    // The object is registered with ExportAllSignals, so emitting one of these in a test sends it
    // over the bus to the client connection.
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// Builds the expected form of a headline in a notification body. The ampersand goes first: "<b>"
// becomes "&lt;b&gt;", while replacing it last would turn the new entities into
// "&amp;lt;b&amp;gt;".
QString escaped(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

} // namespace

// Qt Test runs init and cleanup around every data row, so the feed server, daemon, window and
// popup are new for each. The bus process and its two connections are made once in initTestCase
// and shared by all rows, so whatever a row registers there has to be withdrawn in cleanup.
class TestDesktopNotify : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void popupChoice_data();
    void popupChoice();
    void notificationNamesHeadlinesAndReplacesTheLast();
    void choosingTheNotification_data();
    void choosingTheNotification();
    void hintsAndCapabilities_data();
    void hintsAndCapabilities();
    void trayHintWhileBlinking_data();
    void trayHintWhileBlinking();

private:
    void createWindow(const QString &alertSection, bool service);
    void serveFeeds(const QString &golemTop = QString());
    QList<fixtures::Item> feedItems(NewsSource source, const QString &golemTop) const;
    void refreshNow();
    void flushBus();

    // Holds the bus configuration, the bus socket and the program's data folder.
    QTemporaryDir m_home;
    QProcess m_busDaemon;
    QString m_busAddress;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<NotificationDaemon> m_daemon;
    std::unique_ptr<TfrmMainKivoVorlix> m_window;
    std::unique_ptr<TfrmNewsPopUp> m_popup;
};

void TestDesktopNotify::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before any window is made; createWindow writes its setup.ini below the same folder.
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });

    // A session bus of the test's own, which starts no service by itself
    // (the machine's service files could hold a notification service); it
    // prints its address once it listens.
    const QString config = m_home.filePath(QStringLiteral("bus.conf"));
    QFile configFile(config);
    QVERIFY(configFile.open(QIODevice::WriteOnly));
    // The path is escaped because it stands inside XML. With unix:dir the bus makes its socket in
    // that folder, and the own="*" rule is what allows the test to take the notification service's
    // name.
    configFile.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(m_home.path().toHtmlEscaped())
            .toUtf8());
    configFile.close();
    // With --nofork the bus stays the process that m_busDaemon holds, so the kill in
    // cleanupTestCase ends the bus itself.
    m_busDaemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    QVERIFY2(m_busDaemon.waitForStarted(), "dbus-daemon (package dbus-daemon) is needed");
    // The address may arrive in pieces, so this waits for a whole line. If the process ends or
    // stays silent, waitForReadyRead returns false and the test fails here instead of looping on.
    while (!m_busDaemon.canReadLine())
        QVERIFY(m_busDaemon.waitForReadyRead());
    m_busAddress = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
    QVERIFY(!m_busAddress.isEmpty());
    // Two separate connections under fixed names make the program's calls really cross the bus,
    // though both ends live in this process. Later code fetches them again by constructing a
    // QDBusConnection with the same name.
    QVERIFY(QDBusConnection::connectToBus(m_busAddress, QStringLiteral("service")).isConnected());
    QVERIFY(QDBusConnection::connectToBus(m_busAddress, QStringLiteral("client")).isConnected());
}

void TestDesktopNotify::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    m_busDaemon.kill();
    m_busDaemon.waitForFinished();
}

void TestDesktopNotify::init()
{
    // The server comes before serveFeeds, whose links contain its host and port.
    m_server = std::make_unique<TestHttpServer>();
    serveFeeds();
    m_daemon = std::make_unique<NotificationDaemon>();
    QDBusConnection service(QStringLiteral("service"));
    // Only the object is registered here. The service name stays free until createWindow is told
    // to take it, so rows without a service find nobody under that name.
    QVERIFY(service.registerObject(NotificationsPath, m_daemon.get(),
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
}

void TestDesktopNotify::cleanup()
{
    // The window holds a plain pointer to the popup, so it goes first. The server goes last
    // because the window was set up to fetch from it.
    m_window.reset();
    m_popup.reset();
    QDBusConnection service(QStringLiteral("service"));
    // The bus outlives the row, so the name must be given back; popupChoice starts by checking
    // that nobody holds it.
    service.unregisterService(NotificationsService);
    service.unregisterObject(NotificationsPath);
    m_daemon.reset();
    m_server.reset();
}

QList<fixtures::Item> TestDesktopNotify::feedItems(NewsSource source, const QString &golemTop) const
{
    // Titles with markup characters, links the list opens as they are.
    const QString site = QStringLiteral("http://") + m_server->hostPort();
    auto items = fixtures::numbered(sourceInfo(source).title + QStringLiteral(" <b>&</b>"),
                                    site + QStringLiteral("/s%1").arg(int(source)), 2);
    // Only the first of Golem's two items is exchanged. The list keeps its length, so row numbers
    // stay valid, and a refresh after it finds exactly one new headline. Other sources ignore
    // golemTop.
    if (source == nsGolem && !golemTop.isEmpty())
        items.first() = {golemTop, site + QStringLiteral("/golem-neu.html")};
    return items;
}

// Can be called again in the middle of a test: it replaces the served bodies, and the program
// notices at its next refresh.
void TestDesktopNotify::serveFeeds(const QString &golemTop)
{
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = feedItems(source, golemTop);
        m_server->setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                      : fixtures::rdf(items, info.firstItemIndex == 2));
        // Each link gets a page, so that opening a headline has something to load. The server is
        // keyed by path, hence a link ending in "/golem-neu.html" is cut down to that part.
        for (const auto &item : items)
            m_server->setBody(QUrl(item.second).path(), "<html><body>Artikel</body></html>", "text/html");
    }
}

void TestDesktopNotify::createWindow(const QString &alertSection, bool service)
{
    // Settings and stored headlines of an earlier row would change what counts as new, so each
    // window starts from an empty data folder.
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data"))));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // A single arg call replaces every %1, so all the hosts and the home page point to the
    // loopback server.
    ini.write(QStringLiteral(
                  "[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\nProductHomePage=http://%1/start\n")
                  .arg(m_server->hostPort())
                  .toUtf8());
    // Appended as it is after the [HOSTS] section, so the text has to bring its own section
    // header. An empty text leaves the program's defaults in force.
    ini.write(alertSection.toUtf8());
    ini.close();
    if (service)
        QVERIFY(QDBusConnection(QStringLiteral("service")).registerService(NotificationsService));

    m_window = std::make_unique<MainWindowRig>();
    // Without its start timer the window refreshes when refreshNow asks for it, which keeps the
    // number of announcements predictable.
    part<QTimer>(&*m_window, "startTimer")->stop();
    m_popup = std::make_unique<TfrmNewsPopUp>();
    m_window->setSecondaryWindows(m_popup.get(), nullptr, nullptr, nullptr);
    // Sends the alert to the private bus instead of the desktop's session bus. The active check is
    // fixed to false so that the result does not depend on which window has the focus.
    m_window->alert().setBus(QDBusConnection(QStringLiteral("client")));
    m_window->alert().setApplicationActiveCheck([] { return false; });
}

void TestDesktopNotify::refreshNow()
{
    // The spy is connected before the click so that it sees the end of this refresh. Its wait runs
    // the event loop, in which the loopback server answers too, for at most 20 seconds.
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    // Refreshes here follow each other faster than a person's.
    m_window->ticker().refresh().setRequestPause(0);
    m_window->brefreshClick();
    QVERIFY(done.wait(20000));
}

// Everything the program sent on the client connection before, and every
// signal the service sent before, has arrived once a call there is answered.
void TestDesktopNotify::flushBus()
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                             NotificationsService,
                                                             QStringLiteral("GetServerInformation"));
    // The call must not block: the daemon answers in this same thread and needs the event loop
    // that QTRY_VERIFY runs. When no service holds the name, the bus answers with an error, which
    // also finishes the call, so this works in rows without a service.
    QDBusPendingCallWatcher answer(QDBusConnection(QStringLiteral("client")).asyncCall(ping));
    QTRY_VERIFY(answer.isFinished());
}

// The expected rule is that the desktop gets the alert when a service is there and the setting is
// not "popup", in whatever case. Even "desktop" falls back to the popup window without a service.
void TestDesktopNotify::popupChoice_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("toDesktop");
    const QString none;
    auto popup = [](const char *value) { return QStringLiteral("[ALERT]\nPopup=%1\n").arg(QLatin1String(value)); };
    QTest::newRow("no section, service") << none << true << true;
    QTest::newRow("no section, no service") << none << false << false;
    QTest::newRow("auto, service") << popup("auto") << true << true;
    QTest::newRow("auto, no service") << popup("auto") << false << false;
    QTest::newRow("popup, service") << popup("popup") << true << false;
    QTest::newRow("POPUP, service") << popup("POPUP") << true << false;
    QTest::newRow("desktop, service") << popup("desktop") << true << true;
    QTest::newRow("desktop, no service") << popup("desktop") << false << false;
    QTest::newRow("unknown value is auto") << popup("blinken") << true << true;
}

void TestDesktopNotify::popupChoice()
{
    QFETCH(QString, section);
    QFETCH(bool, service);
    QFETCH(bool, toDesktop);
    // Nobody holds the name until the test's service takes it.
    QVERIFY(!QDBusConnection(QStringLiteral("client")).interface()->isServiceRegistered(NotificationsService).value());

    createWindow(section, service);
    refreshNow();
    QVERIFY(m_window->trayIcon().isAnimated());
    QCOMPARE(m_window->alert().lastWentToDesktop(), toDesktop);
    if (toDesktop) {
        // Notify arrives over the bus some time after the refresh, so its arrival is waited for.
        QTRY_COMPARE(m_daemon->calls.size(), 1);
    } else {
        // A count of zero proves nothing while a call may still be under way, so the bus is
        // flushed before counting.
        flushBus();
        QCOMPARE(m_daemon->calls.size(), 0);
    }
    // The popup window as before, when the desktop does not show it.
    QCOMPARE(m_popup->isVisible(), !toDesktop);
    if (!toDesktop)
        QCOMPARE(m_popup->windowTitle(), m_window->windowTitle());
}

void TestDesktopNotify::notificationNamesHeadlinesAndReplacesTheLast()
{
    createWindow(QString(), true);
    refreshNow();
    QTRY_COMPARE(m_daemon->calls.size(), 1);
    // A copy, because later calls are appended to the list and could move its elements.
    const NotificationDaemon::Call first = m_daemon->calls.at(0);
    QCOMPARE(first.appName, QStringLiteral("KivoVorlix"));
    QCOMPARE(first.appIcon, installedIconName());
    QCOMPARE(first.summary, QStringLiteral("KivoVorlix: neue Schlagzeilen"));
    QCOMPARE(first.actions, QStringList({QStringLiteral("default"), QStringLiteral("Öffnen")}));
    QCOMPARE(first.replacesId, 0u);
    // Every source's new top headline, named as the setup panel names the
    // source, in catalogue order, with the markup characters as entities.
    QStringList lines;
    for (NewsSource source : allNewsSources())
        lines.append(sourceInfo(source).title + QStringLiteral(": ") + escaped(feedItems(source, {}).first().first));
    QCOMPARE(first.body, lines.join(QLatin1Char('\n')));
    QVERIFY(!first.body.contains(QLatin1String("<b>")));
    // The alert learns the id from the service's answer, which can arrive after the daemon has
    // noted the call.
    QTRY_COMPARE(m_window->alert().shownNotification(), first.id);

    // Only Golem has a new top headline: it replaces the notification shown.
    const QString golemTop = QStringLiteral("Golem neu <3 & mehr");
    serveFeeds(golemTop);
    refreshNow();
    QTRY_COMPARE(m_daemon->calls.size(), 2);
    // The replacement is answered with the same id, so shownNotification stays at the first one's
    // number.
    QCOMPARE(m_daemon->calls.at(1).replacesId, first.id);
    QCOMPARE(m_daemon->calls.at(1).body, sourceInfo(nsGolem).title + QStringLiteral(": ") + escaped(golemTop));
    QTRY_COMPARE(m_window->alert().shownNotification(), first.id);

    // Closed on the desktop: the next one is a notification of its own.
    emit m_daemon->NotificationClosed(first.id, 2);
    QTRY_COMPARE(m_window->alert().shownNotification(), 0u);
    // Two announcements in a row, the second before the service answered the
    // first: the second still takes the first one's place.
    m_window->AnnounceNewHeadlines();
    m_window->AnnounceNewHeadlines();
    QTRY_COMPARE(m_daemon->calls.size(), 4);
    // Indexes 2 and 3 are the two quick announcements. The first was sent after the close, so it
    // replaces nothing and gets a fresh id, 42 after 41; the second has to name 42 although it was
    // requested before that answer came.
    QCOMPARE(m_daemon->calls.at(2).replacesId, 0u);
    QVERIFY(m_daemon->calls.at(2).id != first.id);
    QCOMPARE(m_daemon->calls.at(3).replacesId, m_daemon->calls.at(2).id);
    QTRY_COMPARE(m_window->alert().shownNotification(), m_daemon->calls.at(2).id);
}

// The setup column is appended to setup.ini, and the last two columns are expectations. Sound is
// on unless switched off, whether or not the service lists "sound" among its capabilities.
void TestDesktopNotify::hintsAndCapabilities_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("actions");
    QTest::addColumn<bool>("soundPlayed");
    const QStringList withActions{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
    QTest::newRow("a service with actions, sound on") << withActions << QString() << true << true;
    QTest::newRow("a service with actions, sound off")
        << withActions << QStringLiteral("[SETUP]\nsound=0\n") << true << false;
    QTest::newRow("a service without actions (notify-osd)")
        << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")} << QString() << false << true;
    QTest::newRow("a service that names nothing") << QStringList() << QString() << false << true;
}

// The desktop is told the program's desktop entry, the urgency, and to stay
// silent while the program plays its own sound; it is asked once what it
// can, and offered "Öffnen" only where it shows actions.
void TestDesktopNotify::hintsAndCapabilities()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, setup);
    QFETCH(bool, actions);
    QFETCH(bool, soundPlayed);
    // Has to happen before the first announcement: the answer is asked for once and then kept, as
    // the count of 1 after two notifications shows.
    m_daemon->capabilities = capabilities;
    createWindow(setup, true);
    refreshNow();
    QTRY_COMPARE(m_daemon->calls.size(), 1);
    m_window->AnnounceNewHeadlines();
    QTRY_COMPARE(m_daemon->calls.size(), 2);
    QCOMPARE(m_daemon->capabilityQuestions, 1);
    for (const NotificationDaemon::Call &call : std::as_const(m_daemon->calls)) {
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("de.kivoedv.KivoVorlix"));
        // The specification wants the urgency as a byte. The type is checked separately because
        // toInt would accept a plain int just as well.
        QCOMPARE(call.hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(call.hints.value(QStringLiteral("urgency")).toInt(), 1);
        // A missing hint also reads as false, so with the sound off the program may leave it out
        // or send false.
        QCOMPARE(call.hints.value(QStringLiteral("suppress-sound")).toBool(), soundPlayed);
        const QString trayLine = QStringLiteral("Ein Klick auf das Symbol im Systembereich öffnet KivoVorlix.");
        if (actions) {
            QCOMPARE(call.actions, QStringList({QStringLiteral("default"), QStringLiteral("Öffnen")}));
            QVERIFY(!call.body.contains(trayLine));
        } else {
            QVERIFY(call.actions.isEmpty());
            // The hint about the tray icon has to be the last line, after the headlines, since
            // such a service offers no button to open the program.
            QVERIFY2(call.body.endsWith(QLatin1Char('\n') + trayLine), qPrintable(call.body));
        }
    }
}

// With sameId false the answer carries an id the daemon never gave out. With laterRefresh a second
// notification replaces the first, and choosing it must lead to what the second one named.
void TestDesktopNotify::choosingTheNotification_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("sameId");
    QTest::addColumn<bool>("laterRefresh");
    QTest::addColumn<bool>("opens");
    QTest::newRow("the notification itself") << QStringLiteral("default") << true << false << true;
    QTest::newRow("after a refresh that brought Golem's") << QStringLiteral("default") << true << true << true;
    QTest::newRow("another action") << QStringLiteral("später") << true << false << false;
    QTest::newRow("another notification") << QStringLiteral("default") << false << false << false;
}

void TestDesktopNotify::choosingTheNotification()
{
    QFETCH(QString, action);
    QFETCH(bool, sameId);
    QFETCH(bool, laterRefresh);
    QFETCH(bool, opens);
    const QString golemTop = QStringLiteral("Golem ganz neu");

    createWindow(QString(), true);
    // Hidden at the start, so that a visible window later can only come from the user's answer.
    QVERIFY(!m_window->isVisible());
    refreshNow();
    if (laterRefresh) {
        serveFeeds(golemTop);
        refreshNow();
    }
    QTRY_COMPARE(m_daemon->calls.size(), laterRefresh ? 2 : 1);
    const uint id = m_daemon->calls.last().id;
    // The alert must know its id before the answer is sent, otherwise it could not match the two.
    QTRY_COMPARE(m_window->alert().shownNotification(), id);

    emit m_daemon->ActionInvoked(sameId ? id : id + 7, action);
    // The headline the notification named first; Golem's rows follow the
    // two rows of each of the three sources before it.
    const fixtures::Item newest = laterRefresh ? feedItems(nsGolem, golemTop).first() : feedItems(nsHeise, {}).first();
    const int newestRow = laterRefresh ? 2 * int(nsGolem) : 0;
    if (opens) {
        QTRY_VERIFY(m_window->isVisible());
        QVERIFY(!m_window->trayIcon().isAnimated());
        QCOMPARE(m_window->currentNewsRow(), newestRow);
        QCOMPARE(m_window->newsModel().title(newestRow), newest.first);
        // Exactly the opened headline counts as read; the others named in the notification stay
        // unread.
        QCOMPARE(m_window->ticker().ReadHeadlines(), QStringList{newest.first});
        QTRY_COMPARE(m_window->browser().url(), QUrl(newest.second));
    } else {
        // The daemon's signal and its answer to the ping travel on the same connection in order.
        // Once the ping is answered the signal has been delivered, and an unchanged window means
        // it was ignored.
        flushBus();
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_window->ticker().ReadHeadlines().isEmpty());
        QVERIFY(m_window->trayIcon().isAnimated());
    }
}

void TestDesktopNotify::trayHintWhileBlinking_data()
{
    QTest::addColumn<int>("stop"); // how the blinking ends
    QTest::newRow("pointer over the list") << 0;
    QTest::newRow("restored from the tray") << 1;
    QTest::newRow("headline opened") << 2;
}

void TestDesktopNotify::trayHintWhileBlinking()
{
    QFETCH(int, stop);
    // No service on the bus: the tray has to blink and show its tooltip independently of the
    // desktop notification.
    createWindow(QString(), false);
    TrayIcon &tray = m_window->trayIcon();
    const QString resting = tray.hint();
    QCOMPARE(resting, m_window->windowTitle());
    // Checks both sides, blinking before and still after, so that an icon that never blinked
    // cannot pass as one that was stopped.
    auto stopBlinking = [&] {
        QVERIFY(tray.isAnimated());
        if (stop == 0) {
            m_window->newsGridMouseMove();
        } else if (stop == 1) {
            m_window->RestoreFromTray();
        } else {
            // OpenSelectedHeadline works on the current row, so a row is chosen first. Row 1 is
            // Heise's second headline, not the one the tooltip names.
            m_window->setCurrentNewsRow(1);
            m_window->OpenSelectedHeadline();
        }
        QVERIFY(!tray.isAnimated());
    };

    // The first refresh finds every listed headline new.
    refreshNow();
    // Counted from the same fixtures the server delivers, two for each source, so the expected
    // number follows the catalogue when a source is added.
    int listed = 0;
    for (NewsSource source : allNewsSources())
        listed += int(feedItems(source, {}).size());
    QVERIFY(tray.isAnimated());
    // The tooltip gives the number of new headlines and the first one in catalogue order. Here the
    // title keeps its markup characters, whereas the notification body has them as entities.
    QCOMPARE(tray.hint(), QStringLiteral("KivoVorlix – %1 neue Schlagzeilen\n%2")
                              .arg(listed)
                              .arg(feedItems(nsHeise, {}).first().first));
    stopBlinking();
    QCOMPARE(tray.hint(), resting);

    // One new headline, Golem's new top.
    const QString golemTop = QStringLiteral("Golem neu");
    serveFeeds(golemTop);
    refreshNow();
    // The count covers only what this refresh brought, and a single one takes the singular
    // "Schlagzeile".
    QCOMPARE(tray.hint(), QStringLiteral("KivoVorlix – 1 neue Schlagzeile\n") + golemTop);
    stopBlinking();
    QCOMPARE(tray.hint(), resting);

    // Nothing new: no blinking, the tooltip stays.
    refreshNow();
    // A refresh without news must neither start the blinking again nor bring back the last count.
    QVERIFY(!tray.isAnimated());
    QCOMPARE(tray.hint(), resting);
}

// Both Q_OBJECT classes are declared in this source file and not in a header, so their generated
// code has to be included here, after the declarations.
QTEST_MAIN(TestDesktopNotify)
#include "tst_desktopnotify.moc"
