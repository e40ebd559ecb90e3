// The program without the mouse: the toolbar reached with Tab, its keys,
// and the names a screen reader reads for the toolbar's buttons.
#include "windows/programwindows.h"
#include "mainwindowrig.h"

#include "archive/searchterms.h"
#include "feeds/headlinegrid.h"
#include "kit/widgets.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"
#include "windows/archiveview.h"
#include "windows/browserview.h"
#include "windows/headlineview.h"
#include "windows/maintoolbar.h"
#include "windows/setuppanel.h"

#include "feedfixtures.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QAccessible>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kivo;
using testsupport::part;

namespace {
// The toolbar's buttons left to right, with the names a screen reader says.
const std::pair<const char *, const char *> ToolbarButtons[] = {
    {"archiveButton", "Lokales Newsarchiv anzeigen"},
    {"browseButton", "News im externen Browser ansehen"},
    {"mailButton", "News via EMail versenden"},
    {"copyButton", "News in die Zwischenablage kopieren"},
    {"refreshButton", "News Aktualisieren"},
    {"searchButton", "In den News Suchen"},
    {"homePageButton", "zur Startseite"},
    {"setupButton", "Einstellungen"},
    {"infoButton", "Info und Copyright"},
};
} // namespace

// Key events are sent to the real main window, and the results are read from the focus, the
// clipboard, the windows' visibility and the number of requests a local HTTP server has counted.
// init() builds a new server, settings file and set of windows for each test and cleanup() drops
// them, so the request counts start at zero. Both timers are off, which leaves the tests to start
// the refreshes themselves. A test calls showMain() first, because focus needs an active window,
// and then refreshNow() if it needs headlines.
class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabWalksTheToolbarThenTheLists();
    void spaceClicksTheFocusedButton();
    void focusedButtonShowsIt();
    void toolbarButtonsAreNamed_data();
    void toolbarButtonsAreNamed();
    void f5Refreshes();
    void f5HeldDownRefreshesOnce();
    void ctrlFShowsTheSearch();
    void ctrlCCopiesTheCurrentHeadline_data();
    void ctrlCCopiesTheCurrentHeadline();
    void ctrlCInTextFieldsCopiesTheirText();
    void browserTextFieldKeepsItsKeys();
    void ctrlQEndsTheProgram();
    void escapeClosesSetupPanelAndSearch();

private:
    TfrmMainKivoVorlix &mainWindow() { return m_windows->frmMainKivoVorlix; }
    void showMain();
    void refreshNow();
    QWidget *focused() const { return QApplication::focusWidget(); }
    int feedRequests() const;

    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ProgramWindowsRig> m_windows;
};

void TestKeyboard::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before the first windows are built, so that the program's data goes to the temporary
    // folder and not to the user's own.
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });
}

void TestKeyboard::init()
{
    // The server comes first: its host and port go into the feed links and into setup.ini below.
    m_server = std::make_unique<TestHttpServer>();
    const QString site = QStringLiteral("http://") + m_server->hostPort();
    for (NewsSource source : allNewsSources())
        m_server->setBody(sourceInfo(source).path,
                          fixtures::rss(fixtures::numbered(QStringLiteral("Meldung %1 ").arg(int(source)),
                                                           site + QStringLiteral("/news/%1").arg(int(source)), 2)));
    m_server->setBody(QStringLiteral("/KivoVorlix"), "<html><body>Start</body></html>", "text/html");

    // This removes the home folder itself with all that the previous test wrote; mkpath() then
    // makes it again together with data.
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(
        QStringLiteral(
            "[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\nProductHomePage=http://%1/KivoVorlix\n")
            .arg(m_server->hostPort())
            .toUtf8());
    // Closing writes the buffered text to disk, which has to happen before the windows are built
    // on the next line.
    ini.close();
    m_windows = std::make_unique<ProgramWindowsRig>();
    // The refreshes here come from the keys alone.
    part<QTimer>(&mainWindow(), "startTimer")->stop();
    // Tests such as f5HeldDownRefreshesOnce() compare exact request counts, and a refresh started
    // by the timer would add to them.
    mainWindow().ticker().setRefreshTimerEnabled(false);
}

void TestKeyboard::cleanup()
{
    // The windows go before the server they send their requests to.
    m_windows.reset();
    m_server.reset();
}

// Activation is up to the window system and takes time, so this waits for it. Until the window is
// active, setFocus() gives no widget the keyboard focus and focused() can be null.
void TestKeyboard::showMain()
{
    mainWindow().show();
    mainWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow()));
}

void TestKeyboard::refreshNow()
{
    // The spy exists before the click, so it is connected when the refresh ends. wait() needs a
    // signal emitted while it waits, so this relies on the refresh ending from the event loop and
    // not inside brefreshClick().
    QSignalSpy done(&mainWindow().ticker().refresh(), &RefreshCycle::refreshFinished);
    // Refreshes here follow each other faster than a person's.
    mainWindow().ticker().refresh().setRequestPause(0);
    mainWindow().brefreshClick();
    QVERIFY(done.wait(20000));
    QVERIFY(mainWindow().newsModel().rowCount() > 0);
}

void TestKeyboard::tabWalksTheToolbarThenTheLists()
{
    showMain();
    part<HeadlineView>(&mainWindow(), "headlineList")->setFocus(Qt::OtherFocusReason);
    // From the list, Shift+Tab goes back to the toolbar's last button.
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, which is the form sent above.
    QCOMPARE(focused()->objectName(), QStringLiteral("infoButton"));

    part<GlyphButton>(&mainWindow(), "archiveButton")->setFocus(Qt::TabFocusReason);
    // Each pass checks the button first and presses Tab afterwards, so the last pass presses Tab
    // on infoButton and leaves the toolbar. That is why the list is expected right after the loop.
    for (const auto &[name, hint] : ToolbarButtons) {
        QCOMPARE(focused()->objectName(), QString::fromLatin1(name));
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    QCOMPARE(focused(), part<HeadlineView>(&mainWindow(), "headlineList"));
    // The browser follows the list.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QVERIFY(focused());
    // The web view may pass its focus to an inner widget, so the focused widget need not be the
    // view itself. A widget inside the view, one around it, or its focus proxy all count.
    QVERIFY2(mainWindow().browser().isAncestorOf(focused()) || focused()->isAncestorOf(&mainWindow().browser())
                 || mainWindow().browser().focusProxy() == focused(),
             focused()->metaObject()->className());
}

void TestKeyboard::spaceClicksTheFocusedButton()
{
    showMain();
    GlyphButton *archive = part<GlyphButton>(&mainWindow(), "archiveButton");
    archive->setFocus(Qt::TabFocusReason);
    QVERIFY(archive->hasFocus());
    // A button clicks when Space is released; keyClick() sends both the press and the release.
    QTest::keyClick(archive, Qt::Key_Space);
    QTRY_VERIFY(mainWindow().archiveView().isVisible());
    QVERIFY(archive->isChecked());
    QVERIFY(part<HeadlineView>(&mainWindow(), "headlineList")->isHidden());

    // Tab from the button now reaches the archive grid.
    for (int i = 0; i < MainToolbar::ButtonCount; ++i)
        QTest::keyClick(focused(), Qt::Key_Tab);
    // The count starts on the first button: ButtonCount - 1 presses reach the last one, and one
    // more leaves the toolbar for the grid.
    QCOMPARE(focused(), &mainWindow().archiveView());

    archive->setFocus(Qt::TabFocusReason);
    QTest::keyClick(archive, Qt::Key_Space);
    QVERIFY(mainWindow().archiveView().isHidden());
    QVERIFY(!archive->isChecked());
}

void TestKeyboard::focusedButtonShowsIt()
{
    showMain();
    GlyphButton *refresh = part<GlyphButton>(&mainWindow(), "refreshButton");
    part<HeadlineView>(&mainWindow(), "headlineList")->setFocus(Qt::OtherFocusReason);
    // Taken while the list has the focus. The same button is drawn again after setFocus(), so a
    // difference between the two pictures comes from the focus.
    const QImage plain = refresh->grab().toImage();
    refresh->setFocus(Qt::TabFocusReason);
    QVERIFY(refresh->hasFocus());
    const QImage focusedLook = refresh->grab().toImage();
    QVERIFY(plain != focusedLook);
    // A click keeps the focus where it was.
    QTest::mouseClick(part<GlyphButton>(&mainWindow(), "mailButton"), Qt::LeftButton);
    QVERIFY(refresh->hasFocus());
    QTRY_VERIFY(mainWindow().findChild<QWidget *>(QStringLiteral("KivoMessage"))); // the mail button's notice
}

void TestKeyboard::toolbarButtonsAreNamed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    // One row for each button, so a wrong name is reported for its own button and the others are
    // still tested.
    for (const auto &[button, name] : ToolbarButtons)
        QTest::newRow(button) << QString::fromLatin1(button) << QString::fromUtf8(name);
}

void TestKeyboard::toolbarButtonsAreNamed()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    showMain();
    GlyphButton *glyph = part<GlyphButton>(&mainWindow(), button);
    // Qt keeps and owns this interface, so it is not deleted here.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(glyph);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QVERIFY(accessible->state().focusable);
}

void TestKeyboard::f5Refreshes()
{
    showMain();
    part<HeadlineView>(&mainWindow(), "headlineList")->setFocus(Qt::OtherFocusReason);
    QSignalSpy done(&mainWindow().ticker().refresh(), &RefreshCycle::refreshFinished);
    QTest::keyClick(focused(), Qt::Key_F5);
    QVERIFY(done.wait(20000));
    // Exactly one request: a second refresh, from a timer for example, would make it two.
    QCOMPARE(m_server->hits(sourceInfo(nsHeise).path), 1);
    QVERIFY(mainWindow().newsModel().rowCount() > 0);
}

// Sums the hits on the feed paths alone, so pages and articles do not count. A full refresh asks
// each source once and adds NewsSourceCount.
int TestKeyboard::feedRequests() const
{
    int requests = 0;
    for (NewsSource source : allNewsSources())
        requests += m_server->hits(sourceInfo(source).path);
    return requests;
}

// Goes through a held key, a new press within the pause, and a press after it. It does not use
// refreshNow(), which would set the pause to 0 and so remove what is tested here.
void TestKeyboard::f5HeldDownRefreshesOnce()
{
    showMain();
    QWidget *list = part<HeadlineView>(&mainWindow(), "headlineList");
    list->setFocus(Qt::OtherFocusReason);
    RefreshCycle &refresh = mainWindow().ticker().refresh();
    QElapsedTimer sinceEnd;
    // Restarted at the end of each refresh, so that the test can tell below how much of the pause
    // has passed.
    connect(&refresh, &RefreshCycle::refreshFinished, list, [&sinceEnd] { sinceEnd.start(); });

    // The key goes down, and the keyboard repeats it while it is held: on
    // through the refresh and well after its end, as a person holding the
    // key for seconds does.
    QTest::simulateEvent(list, true, Qt::Key_F5, Qt::NoModifier, QString(), false);
    QVERIFY(refresh.isRunning());
    int repeats = 0;
    const auto repeat = [&] {
        // The last argument marks the event as an automatic repeat; the first press above passes
        // false there.
        QTest::simulateEvent(list, true, Qt::Key_F5, Qt::NoModifier, QString(), true);
        ++repeats;
        // Runs the event loop, without which the refresh could not go on.
        QTest::qWait(5);
    };
    // The limit ends the loop if the refresh hangs: 4000 repeats of at least 5 ms are about 20
    // seconds.
    while (refresh.isRunning() && repeats < 4000)
        repeat();
    QVERIFY(!refresh.isRunning());
    // Forty repeats of 5 ms keep the key down for at least 200 ms after the end, when no running
    // refresh holds back another one.
    for (int i = 0; i < 40; ++i)
        repeat();
    QTest::simulateEvent(list, false, Qt::Key_F5, Qt::NoModifier, QString(), false);
    QCOMPARE(refresh.isRunning(), false);
    QCOMPARE(feedRequests(), NewsSourceCount);

    // Pressed again right after the end: too soon to ask the publishers again.
    if (sinceEnd.elapsed() < RefreshCycle::DefaultRequestPauseMs - 500) {
        // Tried only while more than 500 ms of the pause are left; on a slow machine the pause
        // could otherwise run out during the check.
        QTest::keyClick(list, Qt::Key_F5);
        QVERIFY(!refresh.isRunning());
        QCOMPARE(feedRequests(), NewsSourceCount);
    }
    // The toolbar's button likewise.
    refresh.setRequestPause(600000);
    // With a pause of 600000 ms, ten minutes, the click falls within it however long the steps
    // before took.
    QTest::mouseClick(part<GlyphButton>(&mainWindow(), "refreshButton"), Qt::LeftButton);
    QVERIFY(!refresh.isRunning());
    QCOMPARE(feedRequests(), NewsSourceCount);

    // After the pause a press refreshes again.
    refresh.setRequestPause(0);
    QSignalSpy done(&refresh, &RefreshCycle::refreshFinished);
    QTest::keyClick(list, Qt::Key_F5);
    QVERIFY(done.wait(20000));
    // The hits add up over the whole test, so the second refresh brings the sum to twice the
    // number of sources.
    QCOMPARE(feedRequests(), 2 * NewsSourceCount);
}

void TestKeyboard::ctrlFShowsTheSearch()
{
    showMain();
    QVERIFY(m_windows->frmNewsSearch.isHidden());
    part<HeadlineView>(&mainWindow(), "headlineList")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_windows->frmNewsSearch.isVisible());
}

void TestKeyboard::ctrlCCopiesTheCurrentHeadline_data()
{
    // focusPart is the object name of the widget that has the focus; copies says whether Ctrl+C
    // there should replace the clipboard text.
    QTest::addColumn<QString>("focusPart");
    QTest::addColumn<bool>("copies");
    QTest::newRow("headline list") << QStringLiteral("headlineList") << true;
    QTest::newRow("toolbar button") << QStringLiteral("searchButton") << true;
    // Elsewhere the key copies nothing the user did not point at.
    QTest::newRow("setup panel check box") << QStringLiteral("alertBox") << false;
}

void TestKeyboard::ctrlCCopiesTheCurrentHeadline()
{
    QFETCH(QString, focusPart);
    QFETCH(bool, copies);
    showMain();
    refreshNow();
    mainWindow().setCurrentNewsRow(2);
    SetupPanel *panel = part<SetupPanel>(&mainWindow(), "setupPanel");
    QWidget *target = part<QWidget>(&mainWindow(), focusPart);
    // A widget in a closed panel cannot take the focus, so the panel is opened first. The list and
    // the toolbar button lie outside it and skip this.
    if (panel->isAncestorOf(target))
        QTest::mouseClick(part<GlyphButton>(&mainWindow(), "setupButton"), Qt::LeftButton);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text, so that a key press that copies nothing can be told from one that does.
    clipboard->setText(QStringLiteral("vorher"));
    target->setFocus(Qt::TabFocusReason);
    QVERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
    const QString headline = clipboardText(mainWindow().newsModel().title(2), mainWindow().newsModel().link(2));
    QCOMPARE(clipboard->text(), copies ? headline : QStringLiteral("vorher"));
}

void TestKeyboard::ctrlCInTextFieldsCopiesTheirText()
{
    showMain();
    refreshNow();
    // With a current headline there is something the main window's Ctrl+C could copy in place of
    // the field's text.
    mainWindow().setCurrentNewsRow(1);
    QClipboard *clipboard = QGuiApplication::clipboard();

    // The search window's edit copies its selection.
    TfrmNewsSearch &search = m_windows->frmNewsSearch;
    search.showFromMain();
    search.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&search));
    auto *edit = part<QLineEdit>(&search, "searchEdit");
    edit->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(edit, QStringLiteral("Suchwort"));
    edit->selectAll();
    clipboard->setText(QStringLiteral("vorher"));
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("Suchwort"));
    search.hide();

    // So does a text field of the setup panel in the main window itself.
    showMain();
    QTest::mouseClick(part<GlyphButton>(&mainWindow(), "setupButton"), Qt::LeftButton);
    auto *channel = part<QLineEdit>(&mainWindow(), "ircChannelEdit");
    // A disabled field takes no focus, so the test enables it whatever the settings say.
    channel->setEnabled(true);
    channel->setText(QStringLiteral("#kanal"));
    channel->setFocus(Qt::OtherFocusReason);
    channel->selectAll();
    clipboard->setText(QStringLiteral("vorher"));
    QTest::keyClick(channel, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("#kanal"));
}

void TestKeyboard::browserTextFieldKeepsItsKeys()
{
    m_server->setBody(QStringLiteral("/form"), "<html><body><input id=\"q\" value=\"Webtext\"></body></html>",
                      "text/html");
    showMain();
    refreshNow();
    mainWindow().setCurrentNewsRow(0);
    BrowserView &browser = mainWindow().browser();
    QSignalSpy loaded(&browser, &QWebEngineView::loadFinished);
    browser.load(m_server->url(QStringLiteral("/form")));
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.last().first().toBool());
    // The view hands its focus to this inner widget, so the keys have to be sent there and not to
    // the view.
    QWidget *page = browser.focusProxy();
    QVERIFY(page);
    page->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(page->hasFocus());
    // Makes the page's answer, which comes later through a callback, look like a return value. The
    // callback writes to local variables by reference, so the function must not return before it
    // has run; without an answer in 10 seconds qFatal() ends the process.
    auto script = [&browser](const QString &code) {
        QVariant result;
        bool done = false;
        browser.page()->runJavaScript(code, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            qFatal("no answer from the page");
        return result;
    };
    script(QStringLiteral("var q = document.getElementById('q'); q.focus(); q.select(); true"));
    // The keys below are sent once the page itself reports the field as focused.
    QTRY_COMPARE(script(QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("q"));

    // Ctrl+C copies the field's selection, not the current headline.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("vorher"));
    QTest::keyClick(page, Qt::Key_C, Qt::ControlModifier);
    // The browser copies outside this call, so the clipboard may change a little later.
    QTRY_COMPARE(clipboard->text(), QStringLiteral("Webtext"));

    // Typing goes into the field.
    QTest::keyClicks(page, QStringLiteral("neu"));
    // The field's text is still selected after the copy, so typing replaces it: the value is
    // "neu", not "Webtextneu".
    QTRY_COMPARE(script(QStringLiteral("document.getElementById('q').value")).toString(), QStringLiteral("neu"));
}

void TestKeyboard::ctrlQEndsTheProgram()
{
    showMain();
    part<HeadlineView>(&mainWindow(), "headlineList")->setFocus(Qt::OtherFocusReason);
    // Removed first, so that finding the file afterwards proves that Ctrl+Q wrote it.
    QFile::remove(Ticker::settingsPath());
    QTest::keyClick(focused(), Qt::Key_Q, Qt::ControlModifier);
    // Closed as the tray menu's quit closes it: hidden, the settings written.
    QVERIFY(mainWindow().isHidden());
    QVERIFY(QFileInfo::exists(Ticker::settingsPath()));
}

void TestKeyboard::escapeClosesSetupPanelAndSearch()
{
    showMain();
    SetupPanel *panel = part<SetupPanel>(&mainWindow(), "setupPanel");
    GlyphButton *setup = part<GlyphButton>(&mainWindow(), "setupButton");
    // Esc with the panel closed leaves it closed.
    QTest::keyClick(part<HeadlineView>(&mainWindow(), "headlineList"), Qt::Key_Escape);
    QVERIFY(panel->isHidden());

    setup->setFocus(Qt::TabFocusReason);
    QTest::keyClick(setup, Qt::Key_Space);
    QVERIFY(panel->isVisible());
    QVERIFY(setup->isChecked());
    // The focus moves into the panel, so Esc has to work from one of its controls and not just
    // from the toolbar.
    part<QCheckBox>(panel, "alertBox")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focused(), Qt::Key_Escape);
    QVERIFY(panel->isHidden());
    // The button must not stay pressed when the panel is closed by a key instead of by the button.
    QVERIFY(!setup->isChecked());

    TfrmNewsSearch &search = m_windows->frmNewsSearch;
    search.showFromMain();
    search.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&search));
    QTest::keyClick(part<QLineEdit>(&search, "searchEdit"), Qt::Key_Escape);
    QVERIFY(search.isHidden());
    // Hidden, not ended: the main window is still there.
    QVERIFY(mainWindow().isVisible());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
