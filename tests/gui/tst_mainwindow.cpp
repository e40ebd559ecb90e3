/*
 * Runs the main window against a test HTTP server and a temporary home folder, and checks what a
 * user would meet: layout, row colours, timers, messages and the files written. Before each test
 * init starts a server, empties the home, writes a settings file that points to that server and
 * only then makes the window, because the window takes its hosts from that file. The tests look up
 * widgets by object name, act through clicks, keys or the window's own methods, and wait for
 * network and layout with signal spies, refreshNow, resizeOuter or the QTRY macros. The home path
 * and the online answer are process-wide and set once, so a test that changes the online answer
 * has to set it back.
 */
#include "windows/browserview.h"
#include "mainwindowrig.h"
#include "ticker/ticker.h"
#include "windows/headlineview.h"
#include "windows/mainwindow.h"
#include "windows/setuppanel.h"
#include "windows/trayicon.h"
#include "kit/widgets.h"
#include "feeds/headlinegrid.h"
#include "platform/fileversion.h"
#include "platform/inifile.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "filepermissions.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kivo;
using testsupport::part;

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void creationState();
    void startTimerRefreshesOnce();
    void resizeRules_data();
    void resizeRules();
    void splitterRules_data();
    void splitterRules();
    void trayMenuPausesRefresh();
    void rowsColouredBySourceAndReadState();
    void keyboardAndMouseOpenTheCurrentRow();
    void mouseMoveAndRestoreStopBlinking();
    void setupPanelOpensClosesAndSaves();
    void subscriptionTakesEffectAtNextRefresh();
    void colourDialogKeepsItsOwnColour();
    void sliderSetsIntervalWhenReleased();
    void settingsSurviveARestart();
    void shortcutButtonWritesAutostartEntry();
    void iconIsNeverWrittenThroughALink();
    void failedSaveIsReported();
    void unreadableSettingsFileIsLeftAlone_data();
    void unreadableSettingsFileIsLeftAlone();

private:
    void resizeOuter(int outerWidth);
    void serveFeeds();
    void refreshNow();

    // One folder for the whole run, because the environment variable set in initTestCase keeps
    // pointing to its path; init empties it between tests.
    QTemporaryDir m_home;
    // Declared before the window, so the window is destroyed first and does not outlive the server
    // it talks to. cleanup keeps the same order.
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TfrmMainKivoVorlix> m_window;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Has to be set before the first window is made, since the data folder and the settings file
    // are looked for below this path.
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    // Fixes the answer to the online check, so the tests do not depend on the network of the
    // machine they run on.
    OnlineCheck::setOverride([] { return true; });
}

void TestMainWindow::serveFeeds()
{
    // The article links stay on the loopback server and carry their
    // publishers' words, as the publishers' links do; one Computerbase link
    // names Golem instead.
    const QString site = QStringLiteral("http://") + m_server->hostPort();
    // Makes a feed of two entries numbered 1 and 2, for example "Heise 1" and "Heise 2" with links
    // ending in /1.html and /2.html. The image flag has an effect on RDF feeds only.
    auto feed = [&site](const QString &prefix, const QString &path, FeedDialect dialect, bool image) {
        const auto items = fixtures::numbered(prefix, site + path, 2);
        return dialect == FeedDialect::Rss ? fixtures::rss(items) : fixtures::rdf(items, image);
    };
    // The path comes from the same table the program uses, so the server answers exactly where the
    // window asks.
    m_server->setBody(sourceInfo(nsHeise).path,
                      feed(QStringLiteral("Heise"), QStringLiteral("/heise/newsticker/meldung"), FeedDialect::Rdf,
                           false));
    m_server->setBody(sourceInfo(nsSecurity).path,
                      feed(QStringLiteral("Security"), QStringLiteral("/heise/security/news"), FeedDialect::Rdf,
                           false));
    m_server->setBody(sourceInfo(nsMobil).path,
                      feed(QStringLiteral("Mobil"), QStringLiteral("/heise/mobil/news"), FeedDialect::Rdf, false));
    m_server->setBody(sourceInfo(nsGolem).path,
                      feed(QStringLiteral("Golem"), QStringLiteral("/golem/news"), FeedDialect::Rdf, true));
    m_server->setBody(sourceInfo(nsPcwelt).path,
                      feed(QStringLiteral("PCWelt"), QStringLiteral("/pcwelt/news"), FeedDialect::Rss, false));
    // Written out by hand for the row tests: the first title repeats that of the first Heise
    // entry, and the second link contains another source's name.
    m_server->setBody(sourceInfo(nsCbase).path,
                      fixtures::rss({{QStringLiteral("Heise 1"), site + QStringLiteral("/computerbase/1")},
                                     {QStringLiteral("CB 2"), site + QStringLiteral("/artikel/golem-2")}}));
    m_server->setBody(QStringLiteral("/KivoVorlix"), "<html><body>Start</body></html>", "text/html");
}

void TestMainWindow::init()
{
    // The server comes first, because its host and port go into the feeds and into the settings
    // file.
    m_server = std::make_unique<TestHttpServer>();
    serveFeeds();
    // Removes the folder itself along with its contents, so it has to be made again before
    // anything can be written there.
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.path());
    // The data folder does not exist yet: the window creates it, and the
    // hosts come from a settings file written before the start.
    const QString host = m_server->hostPort();
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // One arg() call replaces each %1 in the text, so all the hosts and the home page lead to the
    // one test server.
    ini.write(
        QStringLiteral(
            "[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\nProductHomePage=http://%1/KivoVorlix\n")
            .arg(host)
            .toUtf8());
    // Closing flushes the text to disk before the window reads the file.
    ini.close();
    m_window = std::make_unique<MainWindowRig>();
}

void TestMainWindow::cleanup()
{
    // The window goes first, while the server it may still be talking to exists.
    m_window.reset();
    m_server.reset();
}

// Runs one complete refresh and returns when it has finished. Tests that look at rows call it
// first, as the list is empty until then.
void TestMainWindow::refreshNow()
{
    // The start timer would otherwise begin a refresh of its own in the middle of the test.
    part<QTimer>(&*m_window, "startTimer")->stop();
    // The spy is connected before the refresh is started, so a signal that comes quickly is not
    // missed.
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    // Refreshes here follow each other faster than a person's.
    m_window->ticker().refresh().setRequestPause(0);
    m_window->brefreshClick();
    QVERIFY(done.wait(20000));
}

void TestMainWindow::creationState()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("KivoVorlix v ") + builtInVersionText());
    QVERIFY(QRegularExpression(QStringLiteral("^KivoVorlix v \\d+\\.\\d+\\.\\d+\\.\\d+$"))
                .match(m_window->windowTitle())
                .hasMatch());
    QCOMPARE(m_window->trayIcon().hint(), m_window->windowTitle());
    // -1 stands until the tray icon has shown a frame of its animation.
    QCOMPARE(m_window->trayIcon().iconIndex(), -1);
    QVERIFY(QFileInfo(m_home.filePath(QStringLiteral("data"))).isDir());
    QCOMPARE(m_window->newsModel().headerText(), QString(44, QLatin1Char(' ')) + QStringLiteral("News Meldungen"));
    QCOMPARE(m_window->newsModel().rowCount(), 0);
    QVERIFY(part<QLabel>(&*m_window, "devLabel")->isHidden());
    QVERIFY(part<SetupPanel>(&*m_window, "setupPanel")->isHidden());
    QVERIFY(part<HeadlineView>(&*m_window, "archiveGrid")->isHidden());
    QCOMPARE(part<SetupPanel>(&*m_window, "setupPanel")->height(), 289);
    // The settings file from init names no interval, so this is the default of five minutes,
    // 300000 ms.
    QCOMPARE(m_window->ticker().refreshTimer()->interval(), 5 * 60000);
    QVERIFY(m_window->ticker().refreshTimer()->isActive());
    // Both timers already run although the window has not been shown yet.
    QVERIFY(part<QTimer>(&*m_window, "startTimer")->isActive());
    QCOMPARE(m_window->ticker().endpoints().HeiseHost, m_server->hostPort());
    QCOMPARE(part<GlyphButton>(&*m_window, "archiveButton")->toolTip(), QStringLiteral("Lokales Newsarchiv anzeigen"));
    QCOMPARE(part<GlyphButton>(&*m_window, "infoButton")->toolTip(), QStringLiteral("Info und Copyright"));
    QCOMPARE(part<GlyphButton>(&*m_window, "refreshButton")->x(), 164);
}

void TestMainWindow::startTimerRefreshesOnce()
{
    m_window->show();
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    // Nothing is clicked here: the refresh waited for is the one the start timer sets off.
    QVERIFY(done.wait(20000));
    QVERIFY(!part<QTimer>(&*m_window, "startTimer")->isActive());
    // Six sources with two entries each. The first and last titles checked below also pin down the
    // order of the sources.
    QCOMPARE(m_window->newsModel().rowCount(), 12);
    QVERIFY(m_window->newsModel().headerFixed());
    QCOMPARE(m_window->newsModel().title(0), QStringLiteral("Heise 1"));
    QCOMPARE(m_window->newsModel().title(11), QStringLiteral("CB 2"));
    QVERIFY(m_window->statusText().startsWith(QLatin1String("Last Refresh: ")));
    // The start page follows the first refresh.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->hits(QStringLiteral("/KivoVorlix")), 1, 15000);
    // Leaves time for a second refresh to show up, so the count of 1 below means the start timer
    // fired once.
    QTest::qWait(1300);
    QCOMPARE(done.count(), 1);
}

// Sizes the window so that its outer width, frame included, is the given one.
void TestMainWindow::resizeOuter(int outerWidth)
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The frame's width is known only once the window is on the screen, which is why it is shown
    // and exposed first. With a frame of 8 in total, an outer width of 1024 needs an inner one of
    // 1016.
    const int frame = m_window->frameGeometry().width() - m_window->width();
    m_window->resize(outerWidth - frame, 622);
    QTRY_COMPARE(m_window->frameGeometry().width(), outerWidth);
}

void TestMainWindow::resizeRules_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("newsWidth");
    QTest::addColumn<bool>("designedPlaces");
    QTest::newRow("1024") << 1024 << 400 << true;
    // The column keeps the proportion 400 to 1024. For 800 that is 312.5, which rounds to the even
    // 312; for 1280 it is exactly 500.
    QTest::newRow("800 rounds half to even, buttons closer") << 800 << 312 << false;
    QTest::newRow("1280") << 1280 << 500 << true;
}

void TestMainWindow::resizeRules()
{
    QFETCH(int, width);
    QFETCH(int, newsWidth);
    QFETCH(bool, designedPlaces);
    resizeOuter(width);
    // The column gets its width from the layout after the window has been resized, so it is
    // polled.
    QTRY_COMPARE(part<QWidget>(&*m_window, "leftColumn")->width(), newsWidth);
    const QRect setup = part<GlyphButton>(&*m_window, "setupButton")->geometry();
    const QRect info = part<GlyphButton>(&*m_window, "infoButton")->geometry();
    const QRect homePage = part<GlyphButton>(&*m_window, "homePageButton")->geometry();
    QVERIFY(part<GlyphButton>(&*m_window, "setupButton")->isVisible());
    if (designedPlaces) {
        QCOMPARE(setup.x(), info.x() - 40);
    } else {
        // Too narrow for the designed places: the buttons move closer, none covers another.
        QVERIFY(setup.left() > homePage.right());
        QVERIFY(setup.right() < info.left());
        QCOMPARE(setup.y(), info.y());
    }
    // right() is the last column inside the rectangle. In a toolbar 400 wide the button ends at
    // 398, which leaves one free column at 399.
    QCOMPARE(part<GlyphButton>(&*m_window, "infoButton")->geometry().right(),
             part<GradientPanel>(&*m_window, "toolbar")->width() - 2);
    QVERIFY(!TfrmMainKivoVorlix::FormCanResize(799));
    QVERIFY(TfrmMainKivoVorlix::FormCanResize(800));
    // minimumWidth is the inner width, so the frame is added to compare it with the outer limit of
    // 800.
    QCOMPARE(m_window->minimumWidth() + m_window->frameGeometry().width() - m_window->width(), 800);
}

void TestMainWindow::splitterRules_data()
{
    QTest::addColumn<int>("proposed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("setupVisible");
    QTest::newRow("420 refused") << 420 << false << true;
    QTest::newRow("410 upper limit") << 410 << true << true;
    QTest::newRow("385 keeps the button") << 385 << true << true;
    // Accepting a width and showing the setup button are separate rules: the column may go down to
    // 240, but at 300 the button is already gone.
    QTest::newRow("300 hides the button") << 300 << true << false;
    QTest::newRow("240 lower limit") << 240 << true << false;
    // The button follows the proposed width even when the splitter refuses it, so it is hidden
    // while the column stays at 400.
    QTest::newRow("200 refused, button hidden") << 200 << false << false;
}

void TestMainWindow::splitterRules()
{
    QFETCH(int, proposed);
    QFETCH(bool, accepted);
    QFETCH(bool, setupVisible);
    resizeOuter(1024);
    // A known starting width: a refused drag must end at these same 400 pixels.
    QTRY_COMPARE(part<QWidget>(&*m_window, "leftColumn")->width(), 400);
    // Start from the other visibility so that the rule has to act.
    part<GlyphButton>(&*m_window, "setupButton")->setVisible(!setupVisible);
    part<AskingSplitter>(&*m_window, "splitter")->dragTo(proposed);
    QCOMPARE(part<GlyphButton>(&*m_window, "setupButton")->isVisible(), setupVisible);
    QTRY_COMPARE(part<QWidget>(&*m_window, "leftColumn")->width(), accepted ? proposed : 400);
}

void TestMainWindow::trayMenuPausesRefresh()
{
    part<QCheckBox>(&*m_window, "autoUpdateBox")->setChecked(false);
    // With the timer stopped beforehand, an active timer at the end can only come from ending the
    // pause.
    m_window->ticker().refreshTimer()->stop();
    QAction *pause = part<QAction>(m_window->trayIcon().popUp(), "sleepAction");
    QCOMPARE(pause->text(), QStringLiteral("&Aktualisieren Aus"));
    // The action is checkable: the first trigger pauses and the second ends the pause.
    pause->trigger();
    QVERIFY(pause->isChecked());
    QVERIFY(!m_window->ticker().refreshTimer()->isActive());
    pause->trigger();
    QVERIFY(!pause->isChecked());
    QVERIFY(m_window->ticker().refreshTimer()->isActive());
    QCOMPARE(part<QAction>(m_window->trayIcon().popUp(), "restoreAction")->text(), QStringLiteral("&Wiederherstellen"));
    QCOMPARE(part<QAction>(m_window->trayIcon().popUp(), "quitAction")->text(), QStringLiteral("&Beenden"));
}

void TestMainWindow::rowsColouredBySourceAndReadState()
{
    m_window->show();
    // Before any refresh every row would keep the grid's own drawing.
    QVERIFY(!m_window->newsGridCellColour(0).isValid());
    refreshNow();

    // WinColor is laid out as 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 blue. Each source gets a
    // colour of its own, so a row taken for another source shows up.
    const QList<QPair<NewsSource, WinColor>> colours = {{nsHeise, 0x0000FF},  {nsSecurity, 0x00FF00},
                                                        {nsMobil, 0xFF0000},  {nsGolem, 0x00FFFF},
                                                        {nsPcwelt, 0xFF00FF}, {nsCbase, 0xFFFF00}};
    for (const auto &[source, colour] : colours)
        part<ColourPanel>(&*m_window, sourceInfo(source).colourPanel)->setColor(colour);
    part<ColourPanel>(&*m_window, "readColourPanel")->setColor(0x808080);

    auto colourOf = [this](int row) { return WinColors::fromQColor(m_window->newsGridCellColour(row)); };
    QCOMPARE(colourOf(-1), WinColor(0)); // no row keeps the grid's drawing
    // An invalid colour also turns into 0, the same number as black, so validity has to be checked
    // separately.
    QVERIFY(!m_window->newsGridCellColour(-1).isValid());
    // Each source fills two rows in a fixed order: Heise 0 and 1, Security 2 and 3, up to
    // Computerbase with 10 and 11.
    QCOMPARE(colourOf(0), WinColor(0x0000FF)); // Heise
    QCOMPARE(colourOf(2), WinColor(0x00FF00)); // Security, although its link holds "heise"
    QCOMPARE(colourOf(4), WinColor(0xFF0000)); // Mobil
    QCOMPARE(colourOf(6), WinColor(0x00FFFF)); // Golem
    QCOMPARE(colourOf(8), WinColor(0xFF00FF)); // PCWelt
    QCOMPARE(colourOf(11), WinColor(0xFFFF00)); // Computerbase, although its link holds "golem"

    // Opening "Heise 1" marks both rows with that title read (the second one is
    // a Computerbase row titled the same), whatever their source.
    m_window->setCurrentNewsRow(0);
    m_window->OpenSelectedHeadline();
    QCOMPARE(m_window->ticker().ReadHeadlines(), QStringList{QStringLiteral("Heise 1")});
    QCOMPARE(colourOf(0), WinColor(0x808080));
    QCOMPARE(colourOf(10), WinColor(0x808080));
    // "Heise 2" comes from the same source but has another title, so it keeps the source's colour.
    QCOMPARE(colourOf(1), WinColor(0x0000FF));
    QTRY_COMPARE(m_window->browser().url(), m_server->url(QStringLiteral("/heise/newsticker/meldung/1.html")));
    // The browser's address changes before the page is fetched, so the request at the server is
    // waited for separately.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->hits(QStringLiteral("/heise/newsticker/meldung/1.html")), 1, 15000);

    // Opening it again adds nothing; after the next refresh it is still read.
    m_window->OpenSelectedHeadline();
    QCOMPARE(m_window->ticker().ReadHeadlines().size(), 1);
    // The refresh fills the list anew. The row stays marked because read entries are remembered by
    // title, not by row.
    refreshNow();
    QCOMPARE(colourOf(0), WinColor(0x808080));

    // Offline nothing opens and nothing is marked.
    OnlineCheck::setOverride([] { return false; });
    m_window->setCurrentNewsRow(1);
    m_window->OpenSelectedHeadline();
    // Put back before the check below: a failed check leaves the function at once, and later tests
    // would then run offline.
    OnlineCheck::setOverride([] { return true; });
    QCOMPARE(m_window->ticker().ReadHeadlines().size(), 1);
}

void TestMainWindow::keyboardAndMouseOpenTheCurrentRow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    refreshNow();
    HeadlineView *grid = part<HeadlineView>(&*m_window, "headlineList");
    const int rowHeight = grid->rowHeight(0);
    // The middle of a row in viewport coordinates: with rows 20 high, row 2 is pressed at y = 50.
    auto rowCentre = [&](int row) { return QPoint(40, row * rowHeight + rowHeight / 2); };

    // A left press makes the pressed row current and opens it.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QCOMPARE(m_window->currentNewsRow(), 2);
    // Row 2 is the first Security entry, after the two Heise rows.
    QCOMPARE(m_window->ticker().ReadHeadlines().last(), QStringLiteral("Security 1"));

    // A right press opens the current row, not the one under the pointer.
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, rowCentre(5));
    QCOMPARE(m_window->currentNewsRow(), 2);
    // Still one title, because the right press opened row 2 again, which was already marked read.
    // Row 5 would have added "PCWelt" or another new title if it had been opened.
    QCOMPARE(m_window->ticker().ReadHeadlines().size(), 1);

    // The arrow keys move, Enter opens.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    // One row down from row 2, which the right press left current.
    QCOMPARE(m_window->currentNewsRow(), 3);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(m_window->ticker().ReadHeadlines().last(), QStringLiteral("Security 2"));
    QTRY_COMPARE(m_window->browser().url(), m_server->url(QStringLiteral("/heise/security/news/2.html")));
}

void TestMainWindow::mouseMoveAndRestoreStopBlinking()
{
    m_window->show();
    TrayIcon *tray = &m_window->trayIcon();
    tray->setAnimated(true);
    tray->setHint(QStringLiteral("News Aktualisiert!"));
    // The index starts at -1, so a value of 0 or more shows that the animation timer has advanced
    // at least once.
    QTRY_VERIFY_WITH_TIMEOUT(tray->iconIndex() >= 0, 3000); // frames advance while blinking

    // Built by hand and sent straight to the viewport, so the test does not depend on where the
    // real pointer is. sendEvent returns after the event has been handled, so the result can be
    // checked at once.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(part<HeadlineView>(&*m_window, "headlineList")->viewport(), &move);
    QVERIFY(!tray->isAnimated());
    // Moving the mouse ends the blinking but keeps the hint, whereas restoring from the tray,
    // tested below, also puts the hint back to the window title.
    QCOMPARE(tray->hint(), QStringLiteral("News Aktualisiert!"));

    tray->setAnimated(true);
    m_window->hide();
    m_window->RestoreFromTray();
    QVERIFY(m_window->isVisible());
    QVERIFY(!tray->isAnimated());
    QCOMPARE(tray->hint(), m_window->windowTitle());
    // Back on the first frame, not on the -1 it had before the first animation.
    QCOMPARE(tray->iconIndex(), 0);
}

void TestMainWindow::setupPanelOpensClosesAndSaves()
{
    m_window->show();
    SetupPanel *panel = part<SetupPanel>(&*m_window, "setupPanel");
    QTest::mouseClick(part<GlyphButton>(&*m_window, "setupButton"), Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QVERIFY(part<GlyphButton>(&*m_window, "setupButton")->isChecked());
    QCOMPARE(part<GlyphButton>(panel, "closeButton")->x(), panel->width() - 33);
    QCOMPARE(part<GlyphButton>(panel, "closeButton")->toolTip(), QStringLiteral("Fenster schliessen"));

    part<QCheckBox>(panel, "alertBox")->setChecked(false);
    // Switching the alert off both unticks and disables the two boxes that depend on it.
    QVERIFY(!part<QCheckBox>(panel, "soundBox")->isEnabled());
    QVERIFY(!part<QCheckBox>(panel, "soundBox")->isChecked());
    QVERIFY(!part<QCheckBox>(panel, "popupBox")->isChecked());
    // The stored values may tick them again; opening and closing unticks them.
    part<QCheckBox>(panel, "soundBox")->setChecked(true);
    // Closing the panel is what writes the settings file, so it is read after this click and not
    // before.
    QTest::mouseClick(part<GlyphButton>(panel, "closeButton"), Qt::LeftButton);
    QVERIFY(panel->isHidden());
    QVERIFY(!part<GlyphButton>(&*m_window, "setupButton")->isChecked());
    QVERIFY(!part<QCheckBox>(panel, "soundBox")->isChecked());
    // If the file cannot be opened the text is empty, and the contains checks below then fail.
    const QString saved = QString::fromUtf8([&] {
        QFile f(Ticker::settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    QVERIFY(saved.contains(QStringLiteral("sound=0")));
    QVERIFY(saved.contains(QStringLiteral("popup=0")));
    QVERIFY(saved.contains(QStringLiteral("alert=0")));
    // The hosts written before the start are still there.
    QVERIFY(saved.contains(QStringLiteral("[HOSTS]")));
}

void TestMainWindow::subscriptionTakesEffectAtNextRefresh()
{
    m_window->show();
    QTest::mouseClick(part<GlyphButton>(&*m_window, "setupButton"), Qt::LeftButton);
    SetupPanel *panel = part<SetupPanel>(&*m_window, "setupPanel");
    QTest::mouseClick(part<QToolButton>(panel, sourceInfo(nsHeise).subscribeButton), Qt::LeftButton);
    QVERIFY(!panel->settings().subscribed[nsHeise]);
    QVERIFY(part<QLabel>(panel, sourceInfo(nsHeise).indicator)->isHidden());
    // A second click subscribes again, so Heise takes part in the refresh and only Golem is
    // missing from the result.
    QTest::mouseClick(part<QToolButton>(panel, sourceInfo(nsHeise).subscribeButton), Qt::LeftButton);
    QVERIFY(part<QLabel>(panel, sourceInfo(nsHeise).indicator)->isVisible());
    QTest::mouseClick(part<QToolButton>(panel, sourceInfo(nsGolem).subscribeButton), Qt::LeftButton);
    refreshNow();
    // An unsubscribed source is not even asked for its feed, rather than fetched and dropped
    // afterwards.
    QCOMPARE(m_server->hits(sourceInfo(nsGolem).path), 0);
    // Twelve rows less the two of Golem.
    QCOMPARE(m_window->newsModel().rowCount(), 10);
}

void TestMainWindow::colourDialogKeepsItsOwnColour()
{
    m_window->show();
    ColourPanel *heise = part<ColourPanel>(&*m_window, sourceInfo(nsHeise).colourPanel);
    ColourPanel *mobil = part<ColourPanel>(&*m_window, sourceInfo(nsMobil).colourPanel);
    QColorDialog *dialog = part<QColorDialog>(&*m_window, "colourDialog");
    QColor seenAtOpen;
    auto answer = [&](bool accept, const QColor &colour) {
        // The click that opens the dialog does not return until it is closed, so the answer is
        // queued beforehand and runs inside the dialog's own event loop. accept and colour are
        // captured by value because answer() has returned by then.
        QTimer::singleShot(0, this, [&, accept, colour] {
            seenAtOpen = dialog->currentColor();
            dialog->setCurrentColor(colour);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    };
    answer(true, QColor(0, 0, 255));
    QTest::mouseClick(heise, Qt::LeftButton);
    QCOMPARE(seenAtOpen, QColor(Qt::black));
    QCOMPARE(heise->color(), WinColor(0xFF0000)); // blue: 0x00BBGGRR

    const WinColor before = mobil->color();
    // Green is chosen but the dialog is cancelled, so neither the panel nor the remembered colour
    // may change.
    answer(false, QColor(0, 255, 0));
    QTest::mouseClick(mobil, Qt::LeftButton);
    QCOMPARE(mobil->color(), before);
    QCOMPARE(seenAtOpen, QColor(0, 0, 255)); // opens with the last confirmed colour

    answer(true, QColor(10, 20, 30));
    QTest::mouseClick(mobil, Qt::LeftButton);
    // 10, 20 and 30 are 0A, 14 and 1E in hex, and red is the lowest byte, which gives 0x1E140A.
    QCOMPARE(mobil->color(), WinColor(0x1E140A));
}

void TestMainWindow::sliderSetsIntervalWhenReleased()
{
    QSlider *slider = part<QSlider>(&*m_window, "intervalSlider");
    // Stands in for a drag: while the slider is held down the label follows the value at once, but
    // the timer keeps its old interval until release.
    slider->setSliderDown(true);
    slider->setValue(12);
    QCOMPARE(part<QLabel>(&*m_window, "intervalLabel")->text(), QStringLiteral("Intervall: 12 minuten"));
    QCOMPARE(m_window->ticker().refreshTimer()->interval(), 5 * 60000);
    slider->setSliderDown(false);
    QCOMPARE(m_window->ticker().refreshTimer()->interval(), 12 * 60000);
    QVERIFY(m_window->ticker().refreshTimer()->isActive());
    // A key moves and finishes at once.
    slider->setFocus();
    // No press or release comes with a key, so the step from 12 to 13 has to reach the timer by
    // itself.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(m_window->ticker().refreshTimer()->interval(), 13 * 60000);

    part<QCheckBox>(&*m_window, "autoUpdateBox")->setChecked(false);
    QVERIFY(!m_window->ticker().refreshTimer()->isActive());
    QVERIFY(!slider->isEnabled());
    QVERIFY(part<QLabel>(&*m_window, "intervalLabel")->isHidden());
}

void TestMainWindow::settingsSurviveARestart()
{
    SetupPanel *panel = part<SetupPanel>(&*m_window, "setupPanel");
    part<QCheckBox>(panel, "autoUpdateBox")->setChecked(false);
    part<QSlider>(panel, "intervalSlider")->setValue(21);
    part<QCheckBox>(panel, "ownHomePageBox")->setChecked(true);
    part<QLineEdit>(panel, "homePageEdit")->setText(QStringLiteral("http://%1/KivoVorlix").arg(m_server->hostPort()));
    part<QCheckBox>(panel, "ircSupportBox")->setChecked(true);
    part<QCheckBox>(panel, "articleTextOnlyBox")->setChecked(true);
    part<QLineEdit>(panel, "ircChannelEdit")->setText(QStringLiteral("#kanal"));
    part<QToolButton>(panel, sourceInfo(nsMobil).subscribeButton)->setChecked(false);
    part<ColourPanel>(panel, sourceInfo(nsPcwelt).colourPanel)->setColor(0x00AA00);
    part<ColourPanel>(panel, "readColourPanel")->setColor(0xC0C0C0);
    // Closing saves the settings. This has to happen before the next line, where the new window
    // reads the file while the old one still exists.
    m_window->close();

    m_window = std::make_unique<MainWindowRig>();
    // The old panel was deleted with the old window, so the pointer has to be looked up again.
    panel = part<SetupPanel>(&*m_window, "setupPanel");
    QVERIFY(!part<QCheckBox>(panel, "autoUpdateBox")->isChecked());
    QVERIFY(!m_window->ticker().refreshTimer()->isActive());
    // The interval is restored even though automatic updating is off and the timer does not run.
    QCOMPARE(m_window->ticker().refreshTimer()->interval(), 21 * 60000);
    QCOMPARE(part<QLabel>(panel, "intervalLabel")->text(), QStringLiteral("Intervall: 21 minuten"));
    QVERIFY(part<QCheckBox>(panel, "ownHomePageBox")->isChecked());
    QVERIFY(part<QLineEdit>(panel, "homePageEdit")->isEnabled());
    QVERIFY(part<QCheckBox>(panel, "ircSupportBox")->isChecked());
    QVERIFY(part<QCheckBox>(panel, "articleTextOnlyBox")->isChecked());
    QCOMPARE(part<QLineEdit>(panel, "ircChannelEdit")->text(), QStringLiteral("#kanal"));
    QVERIFY(!panel->settings().subscribed[nsMobil]);
    QVERIFY(panel->settings().subscribed[nsHeise]);
    QCOMPARE(panel->settings().sourceColour[nsPcwelt], WinColor(0x00AA00));
    QCOMPARE(panel->settings().readColour, WinColor(0xC0C0C0));
    // The colour of a source that was not touched comes back as the default.
    QCOMPARE(panel->settings().sourceColour[nsHeise], WinColors::BtnFace);
}

void TestMainWindow::iconIsNeverWrittenThroughALink()
{
    QTemporaryDir config;
    // Sends the autostart entry into a temporary folder instead of the user's own configuration.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString icon = m_home.filePath(QStringLiteral("data/kivovorlix.png"));
    const QString target = config.filePath(QStringLiteral("anderswo.png"));
    QFile::remove(icon);
    // The link points to a file that does not exist, so anything written through it would show up
    // as a new file there. Making the link fails if the name is taken, hence the removal before
    // it.
    QVERIFY(QFile::link(target, icon));
    // Has to be announced before the click. Qt Test also fails the test if this warning does not
    // come.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Die Datei „%1“ ist keine gewöhnliche Datei und wird nicht benutzt.")
                                        .arg(QDir::toNativeSeparators(icon))));
    QTest::mouseClick(part<QToolButton>(&*m_window, "autostartButton"), Qt::LeftButton);
    // The link is left alone, and nothing was written where it leads.
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QFileInfo(icon).isSymLink());
    // Removes the link itself, not what it points to.
    QFile::remove(icon);
}

void TestMainWindow::shortcutButtonWritesAutostartEntry()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QTest::mouseClick(part<QToolButton>(&*m_window, "autostartButton"), Qt::LeftButton);
    // Clicked twice on purpose: the second click must replace the entry, so that one file is found
    // below.
    QTest::mouseClick(part<QToolButton>(&*m_window, "autostartButton"), Qt::LeftButton);
    const QDir autostart(config.filePath(QStringLiteral("autostart")));
    QCOMPARE(autostart.entryList(QDir::Files), QStringList{QStringLiteral("KivoVorlix.desktop")});
    QFile entry(autostart.filePath(QStringLiteral("KivoVorlix.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The entry starts the program through env, so a start at login uses the same home folder. The
    // program's path is quoted so that blanks in it do not split the command.
    QVERIFY(text.contains(QStringLiteral("Exec=env \"KIVOVORLIX_HOME=")));
    QVERIFY(text.contains(QLatin1Char('"') + QCoreApplication::applicationFilePath() + QLatin1Char('"')));
    QVERIFY(text.contains(QStringLiteral("Icon=") + m_home.filePath(QStringLiteral("data/kivovorlix.png"))));
    QVERIFY(QFileInfo(m_home.filePath(QStringLiteral("data/kivovorlix.png"))).size() > 0);
    QCOMPARE(m_window->lastMessage(), QStringLiteral("Verknüpfung mit KivoVorlix im Startmenü erstellt."));

    // A folder that cannot be made: the message names it, no confirmation.
    QFile blocker(config.filePath(QStringLiteral("datei")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The configuration folder is now an ordinary file, so no autostart folder can be made below
    // it.
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
    m_window->JvTransparentButton1Click();
    QVERIFY(m_window->lastMessage().contains(QStringLiteral("datei/autostart")));
    // The variable holds for the whole process, so it is cleared to keep the following tests off
    // the blocked path.
    qunsetenv("XDG_CONFIG_HOME");
}

void TestMainWindow::failedSaveIsReported()
{
    // A folder where the settings file belongs: the save cannot replace it.
    QFile::remove(Ticker::settingsPath());
    QVERIFY(QDir().mkpath(Ticker::settingsPath()));
    m_window->show();
    m_window->btnSetupClick();
    // The first call opens the setup panel and the second closes it, which is when the save is
    // tried.
    m_window->btnSetupClick();
    QVERIFY(m_window->lastMessage().contains(QStringLiteral("setup.ini")));
    // The message may appear a little after the call, so it is polled, either as the active modal
    // window or as a child with this name.
    QTRY_VERIFY(QApplication::activeModalWidget() || m_window->findChild<QMessageBox *>(QStringLiteral("KivoMessage")));
    // The folder in the file's place must still be there after the failed save.
    QVERIFY(QFileInfo(Ticker::settingsPath()).isDir());
    QDir(Ticker::settingsPath()).removeRecursively();
}

void TestMainWindow::unreadableSettingsFileIsLeftAlone_data()
{
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no read permission") << false << QStringLiteral("Leseberechtigung");
    QTest::newRow("larger than 1 MiB") << true << QStringLiteral("größer als die erlaubten 1048576 Bytes");
}

void TestMainWindow::unreadableSettingsFileIsLeftAlone()
{
    QFETCH(bool, tooLarge);
    QFETCH(QString, reason);
    // The window made by init has to be gone before the file is replaced, so that it cannot write
    // its own settings over the prepared text.
    m_window.reset();
    const QString path = Ticker::settingsPath();
    // Interval 7 and channel "#eigener" differ from the defaults 5 and "#", so the checks below
    // can tell whether the file was used. The section [Fremd] belongs to no setting and must
    // survive as well.
    QByteArray original = QStringLiteral("[SETUP]\nintervall=7\nchan=#eigener\n[IRC]\nAddress=127.0.0.1\nPort=9001\n"
                                         "[ARCHIVE]\nDriver=QSQLITE\n[HOSTS]\nHeiseHost=%1\n[Fremd]\nschluessel=wert\n")
                              .arg(m_server->hostPort())
                              .toUtf8();
    // Appends a comment line of 1048576 characters, which together with the settings above goes
    // beyond the limit while the file stays valid in form.
    if (tooLarge)
        original += QByteArray(";" + QByteArray(IniDocument::MaxFileSize, 'x') + "\n");
    {
        // The block closes the file, so its contents are on disk before its permissions are
        // changed.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(original), original.size());
    }
    // The owner keeps the right to write, so it is not the file mode that stops the program from
    // overwriting it.
    if (!tooLarge)
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    {
        FileModesApply modes;
        // The row without read permission means something only while file modes apply to this
        // process, so this is settled before the window is made.
        QVERIFY(modes.active());
        m_window = std::make_unique<MainWindowRig>();
        // The user is told which file and why; the program runs on the defaults.
        QVERIFY2(m_window->lastMessage().contains(QDir::toNativeSeparators(path)), qPrintable(m_window->lastMessage()));
        QVERIFY2(m_window->lastMessage().contains(reason), qPrintable(m_window->lastMessage()));
        QCOMPARE(part<QSlider>(&*m_window, "intervalSlider")->value(), 5);
        QCOMPARE(part<QLineEdit>(&*m_window, "ircChannelEdit")->text(), QStringLiteral("#"));
        // Neither closing the setup panel nor the program writes over it.
        m_window->show();
        m_window->btnSetupClick();
        m_window->btnSetupClick();
        // Asked directly as well: saving must report failure and say so, not skip the file
        // silently.
        QVERIFY(!m_window->SaveSettings());
        QVERIFY(m_window->lastMessage().contains(QStringLiteral("nicht gespeichert")));
        m_window->close();
        // The window is destroyed while the modes still apply, so a write at shutdown would also
        // be noticed in the comparison below.
        m_window.reset();
    }
    // Without the read permission the test itself could not open the file to compare it.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte for byte, so even rewriting the same settings in another order or layout would fail.
    QVERIFY(file.readAll() == original);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
