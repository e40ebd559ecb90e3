// The ticker's side of the stall benchmark: one input with the program's
// real windows offscreen, its figures as "key value" lines on stdout.
#include "windows/browserview.h"
#include "mainwindowrig.h"
#include "ticker/ticker.h"
#include "windows/headlineview.h"
#include "windows/programwindows.h"
#include "settings/settingsfile.h"
#include "settings/tickersettings.h"
#include "irc/mirccontrol.h"
#include "feeds/endpoints.h"
#include "windows/datainfo.h"
#include "archive/archivestore.h"
#include "windows/setuppanel.h"
#include "benchfeeds.h"
#include "benchfill.h"
#include "childrun.h"
#include "feedfixtures.h"
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "stallmeter.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "stall_inputs.h"

using namespace benchrun;
using namespace kivo;
using testsupport::part;

namespace stallbench {

namespace {

// The resident memory peak of this process in KiB.
qint64 residentPeakKiB()
{
    // Gives 0 when the file cannot be opened or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files in /proc have no size: read them whole.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The prefix is 6 characters long. From "VmHWM:   204800 kB" the rest is trimmed to
        // "204800 kB", and the part before the space gives 204800.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// A fresh data folder. No timed refresh and no IRC: only the benchmark
// starts a refresh.
bool writeSetup(const QString &home, const QString &hostPort, const QByteArray &extraSetup)
{
    // This also deletes the archive of an earlier pass, so a prepared archive has to be copied in
    // after this call. extraSetup is appended as it is and must consist of whole lines, each with
    // its line end.
    QDir(home).removeRecursively();
    return benchdata::writeLoopbackSetup(home, hostPort, "autoupdate=0\nmirc=0\n" + extraSetup);
}

void serveSmallFeeds(TestHttpServer &server)
{
    // Twenty items per feed. Callers set the body of the large feed's path afterwards, so that it
    // takes the place of the small one served here.
    benchdata::serveFeeds(server, 20);
    server.setBody(QStringLiteral("/KivoVorlix"),
                   "<!DOCTYPE html><html><head><title>KivoVorlix</title></head><body><h1>KivoVorlix</h1>"
                   "<p>Startseite</p></body></html>",
                   "text/html; charset=utf-8");
}

// Shows the window as the program does; its activation opens the archive.
// Returns the longest stall of that, or -1.
qint64 showWindow(TfrmMainKivoVorlix &window)
{
    part<QTimer>(&window, "startTimer")->stop(); // the benchmark starts every refresh itself
    // The meter starts before the window is shown and stops after the archive is open, so the
    // figure covers both, whether the activation or the call below opened it.
    StallMeter meter;
    meter.start();
    window.showMaximized();
    if (!waitUntil([&] { return window.ticker().DbConnected(); }, 3000))
        window.ticker().archive().open(); // as the start timer does
    const qint64 stall = meter.stop();
    // Callers test for a negative value, which no real stall has, and give up the input then.
    if (!window.ticker().DbConnected()) {
        fail(QStringLiteral("Archiv nicht geöffnet: ") + window.lastMessage());
        return -1;
    }
    return stall;
}

// -1 means "has not happened yet". Both signal handlers and the final checks in refreshOnce rely
// on it, so 0 would not do as a start value.
struct RefreshFigures
{
    qint64 stall = -1;
    qint64 listed = -1;
    qint64 finished = -1;
};

// One refresh by the toolbar button; `listedRows`: the row count that counts as listed.
RefreshFigures refreshOnce(TfrmMainKivoVorlix &window, int listedRows)
{
    RefreshFigures figures;
    QElapsedTimer clock;
    // The model may be reset several times during a refresh. The first reset that leaves at least
    // listedRows rows sets the time; smaller lists and later resets do not change it. Both
    // handlers are connected before the click, so an early signal is not missed.
    const QMetaObject::Connection listed = QObject::connect(&window.newsModel(), &QAbstractItemModel::modelReset,
                                                            &window, [&] {
                                                                if (figures.listed < 0
                                                                    && window.newsModel().rowCount() >= listedRows)
                                                                    figures.listed = clock.nsecsElapsed();
                                                            });
    const QMetaObject::Connection finished = QObject::connect(&window.ticker().refresh(),
                                                              &RefreshCycle::refreshFinished, &window,
                                                              [&] { figures.finished = clock.nsecsElapsed(); });
    StallMeter meter;
    // Started before the click, so work done directly inside brefreshClick() counts towards the
    // stall as well.
    meter.start();
    clock.start();
    window.brefreshClick();
    // Waits up to ten minutes for the signal; the outcome is judged below, after the handlers are
    // gone.
    const bool done = waitUntil([&] { return figures.finished >= 0; }, 600000);
    figures.stall = meter.stop();
    // The handlers hold references to figures and clock, which end with this call. Left connected,
    // the next refresh would write through dangling references.
    QObject::disconnect(listed);
    QObject::disconnect(finished);
    for (const QString &error : window.ticker().refresh().lastErrors())
        if (!error.isEmpty())
            fail(QStringLiteral("Feed-Fehler: ") + error);
    // A refresh counts when it finished in time, the list reached its row count and the archive
    // reported no problem. Otherwise the stall goes back to -1, the sign the callers test; the
    // other two figures keep what was measured.
    if (!done || figures.listed < 0 || !window.ticker().refresh().lastArchiveProblem().isEmpty()) {
        fail(QStringLiteral("Aktualisierung unvollständig (%1 Zeilen) %2")
                 .arg(window.newsModel().rowCount())
                 .arg(window.ticker().refresh().lastArchiveProblem()));
        figures.stall = -1;
    }
    return figures;
}

// --- 1. An article page of 7.9 MiB opened with "only the article text".

// About 200,000 lines between the markers at which a Heise newsticker page is
// cut, each one an address to rewrite: a picture (Heise) or a link (Golem).
// The pictures load lazily, as on the publishers' pages: 100,000 pictures
// loaded at once keep the browser's renderer busy for some 25 minutes (the
// window itself stays responsive meanwhile), so the page would never finish.
QByteArray hugeArticlePage(int *lines)
{
    // 7.9 * 1,048,576 is 8,283,750.4, cut to 8,283,750 bytes. The finished page has exactly this
    // size.
    const qint64 size = qint64(7.9 * 1024 * 1024);
    const QByteArray tail = "</HEISETEXT>\r\n<div class=\"fuss\">Impressum</div>\r\n</body></html>\r\n";
    QByteArray page = "<html><head><title>Meldung</title></head><body>\r\n<div class=\"navi\">Navigation</div>\r\n"
                      "<!-- Meldung -->\r\n";
    page.reserve(size);
    *lines = 0;
    for (int n = 1;; ++n) {
        const QByteArray number = QByteArray::number(n);
        // Odd numbers are pictures and even ones links, so the page holds "/bild/1.jpg" and
        // "/x/2". runArticle looks for these two in the written file, so the spelling here, with
        // the space before "=", must stay in step with that check.
        const QByteArray line = n % 2 ? "<img src =\"/bild/" + number + ".jpg\" loading=lazy><br>\r\n"
                                      : "<a href=\"/x/" + number + "\">Teil</a><br>\r\n";
        // The 9 bytes are the frame of the filler comment below: 4 for "<!--", 3 for "-->" and 2
        // for the line end. Stopping here keeps room for it, so the filler's length cannot become
        // negative.
        if (page.size() + line.size() + tail.size() + 9 > size)
            break;
        page += line;
        ++*lines;
    }
    // Spaces fill what is left. The filler stands before the tail and so lies inside the part that
    // is kept when the page is cut.
    page += "<!--" + QByteArray(size - page.size() - tail.size() - 9, ' ') + "-->\r\n";
    page += tail;
    return page;
}

bool runArticle(const QString &folder, int runs)
{
    TestHttpServer server;
    serveSmallFeeds(server);
    const QString site = QStringLiteral("http://") + server.hostPort();
    // The link names both publishers, so the page is cut and both kinds of
    // addresses are rewritten.
    server.setBody(sourceInfo(nsHeise).path,
                   fixtures::rdf(
                       {{QStringLiteral("Riesige Meldung mit zweihunderttausend Zeilen"), site + ArticlePath},
                        {QStringLiteral("Kleine Meldung"), site + QStringLiteral("/newsticker/meldung/2.html")}}));
    int lines = 0;
    const QByteArray page = hugeArticlePage(&lines);
    server.setBody(ArticlePath, page, "text/html; charset=utf-8");
    say(QStringLiteral("article.bytes"), page.size());
    say(QStringLiteral("article.lines"), lines);

    const QString home = folder + QStringLiteral("/article");
    if (!writeSetup(home, server.hostPort(), "parsenews=1\n"))
        return fail(QStringLiteral("setup.ini nicht geschrieben"));
    // Has to be set before the windows are created, because their creation already reads the
    // settings file from this folder.
    qputenv("KIVOVORLIX_HOME", home.toUtf8());
    ProgramWindowsRig windows;
    TfrmMainKivoVorlix &window = windows.frmMainKivoVorlix;
    // Without this option the page would not be cut, and the figures would describe other work
    // than the one meant.
    if (!part<QCheckBox>(&window, "articleTextOnlyBox")->isChecked())
        return fail(QStringLiteral("„Nur Newstext anzeigen“ ist aus"));
    // The main feed has two items, so three rows mean that rows from another feed are listed too.
    if (showWindow(window) < 0 || refreshOnce(window, 3).stall < 0)
        return false;
    BrowserView &browser = *&window.browser();
    const QUrl startPage(site + QStringLiteral("/KivoVorlix"));
    // Lets the start page finish first, so its loading does not fall into the first run. After 20
    // seconds the benchmark goes on in any case.
    waitUntil([&] { return browser.url() == startPage && !browser.page()->isLoading(); }, 20000);

    // Each run shows the same file address, so a change to it can be told apart only if the
    // browser was elsewhere before.
    const QUrl articleUrl = QUrl::fromLocalFile(Ticker::articleFilePath());
    for (int run = 0; run < runs; ++run) {
        // Something else in the browser first, so the article's arrival shows.
        bool blank = false;
        const QMetaObject::Connection blanked = QObject::connect(&browser, &QWebEngineView::loadFinished, &window, [&] {
            // Checks the address as well, because a late end of the previous page's loading would
            // raise the same signal.
            blank = browser.url() == QUrl(QStringLiteral("about:blank"));
        });
        browser.setUrl(QUrl(QStringLiteral("about:blank")));
        waitUntil([&] { return blank; }, 20000);
        QObject::disconnect(blanked);
        settle(200);

        qint64 handedAt = -1;
        qint64 shownAt = -1;
        QElapsedTimer clock;
        // The address change marks the moment the page went to the browser, and loadFinished below
        // the end of loading. The test for a negative value keeps the first time if a signal comes
        // again.
        const QMetaObject::Connection handed = QObject::connect(&browser, &QWebEngineView::urlChanged, &window, [&] {
            if (handedAt < 0 && browser.url() == articleUrl)
                handedAt = clock.nsecsElapsed();
        });
        const QMetaObject::Connection shown = QObject::connect(&browser, &QWebEngineView::loadFinished, &window, [&] {
            if (shownAt < 0 && browser.url() == articleUrl)
                shownAt = clock.nsecsElapsed();
        });
        // Row 0 is expected to be the huge article, the first item of its feed. The check of the
        // written file after the loop would show if another one had been opened.
        window.setCurrentNewsRow(0);
        StallMeter meter;
        meter.start();
        clock.start();
        // Meter and clock start directly before this call, so reading, cutting and writing done
        // inside it count in full.
        window.OpenSelectedHeadline();
        const bool done = waitUntil([&] { return shownAt >= 0; }, 300000);
        const qint64 stall = meter.stop();
        // Disconnected before the next run, since the handlers refer to this run's local variables
        // and would otherwise also fire for the next page.
        QObject::disconnect(handed);
        QObject::disconnect(shown);
        if (!done)
            return fail(QStringLiteral("Artikel nicht angezeigt: ") + window.statusText());
        say(QStringLiteral("article.stall"), stall);
        say(QStringLiteral("article.handed"), handedAt);
        say(QStringLiteral("article.shown"), shownAt);
    }
    say(QStringLiteral("article.vmhwm"), residentPeakKiB());

    // The file the browser showed is the cut page with absolute addresses.
    QFile shownFile(Ticker::articleFilePath());
    // A file that cannot be opened gives an empty array, which fails the checks below like a wrong
    // one.
    const QByteArray written = shownFile.open(QIODevice::ReadOnly) ? shownFile.readAll() : QByteArray();
    const QByteArray root = "http://" + server.hostPort().toLatin1() + '/';
    // The start and the end show that navigation and footer were cut off. The two addresses show
    // that both kinds were made absolute: "/bild/1.jpg" became the server's root followed by
    // "bild/1.jpg".
    if (!written.startsWith("<!-- Meldung -->\r\n") || !written.contains("<img src =\"" + root + "bild/1.jpg\"")
        || !written.contains("<a href=\"" + root + "x/2\"") || !written.endsWith("</HEISETEXT>\r\n"))
        return fail(QStringLiteral("Artikeldatei nicht wie erwartet (%1 Bytes)").arg(written.size()));
    return true;
}

// --- 2. A feed of 100,000 items, into an empty archive and one of 1,000,000 rows.

// Compact items, so that 100,000 stay below the download limit.
QByteArray hugeFeed(int items)
{
    static const char *const subjects[] = {"Telekom", "Apple",   "Intel",   "SAP",
                                           "Bitkom",  "Siemens", "Mozilla", "Huawei"};
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                     "xmlns=\"http://purl.org/rss/1.0/\">\n<channel><title>heise online News</title>"
                     "<link>http://www.heise.de/</link></channel>\n";
    // An estimate that spares repeated growing of the buffer: item 99,999 takes 75 bytes, item 1
    // just 66. Longer items would still fit, as the array grows when needed.
    out.reserve(out.size() + qsizetype(items) * 76);
    for (int i = 1; i <= items; ++i) {
        // The running number goes into title and link, so no two items are alike although the
        // eight subjects repeat.
        const QByteArray n = QByteArray::number(i);
        out += "<item><title>" + QByteArray(subjects[i % 8]) + " Nr. " + n + "</title><link>http://h.de/" + n
               + "</link></item>\n";
    }
    out += "</rdf:RDF>\n";
    return out;
}

bool runFeed(const QString &folder, int runs, const QString &filledArchive)
{
    TestHttpServer server;
    serveSmallFeeds(server);
    const QByteArray feed = hugeFeed(HugeFeedItems);
    server.setBody(sourceInfo(nsHeise).path, feed);
    say(QStringLiteral("feed.bytes"), feed.size());
    // Heise's items and the other five feeds'.
    const int listedRows = HugeFeedItems + 5 * 20;

    for (int run = 0; run < runs; ++run) {
        for (const bool filled : {false, true}) {
            const QString key = QStringLiteral("feed.")
                                + (filled ? QStringLiteral("million") : QStringLiteral("empty"));
            // Both archives use the same folder in turn; writeSetup empties it at the start of
            // each pass.
            const QString home = folder + QStringLiteral("/feed");
            if (!writeSetup(home, server.hostPort(), QByteArray()))
                return fail(QStringLiteral("setup.ini nicht geschrieben"));
            // The copy comes after writeSetup, which would delete it, and QFile::copy does not
            // overwrite an existing file. Working on a copy leaves the filled archive unchanged
            // for the next run.
            if (filled && !QFile::copy(filledArchive, home + QStringLiteral("/data/KivoVorlix.sqlite")))
                return fail(QStringLiteral("Archiv nicht kopiert"));
            qputenv("KIVOVORLIX_HOME", home.toUtf8());
            // Declared inside the loop, so the windows are gone at the end of a pass, before the
            // next one deletes the folder they work in.
            ProgramWindowsRig windows;
            TfrmMainKivoVorlix &window = windows.frmMainKivoVorlix;
            const qint64 shown = showWindow(window);
            if (shown < 0)
                return false;
            say(key + QStringLiteral(".show"), shown);
            // Lets the work that follows showing the window die down, so it does not count towards
            // the first refresh.
            settle(500);
            // The second refresh fetches the same feeds again, now with the first one's items
            // already in the archive. Its figures go under keys such as "feed.empty.second.stall".
            for (const char *which : {"first", "second"}) {
                const RefreshFigures figures = refreshOnce(window, listedRows);
                if (figures.stall < 0)
                    return false;
                const QString prefix = key + QLatin1Char('.') + QLatin1String(which);
                say(prefix + QStringLiteral(".stall"), figures.stall);
                say(prefix + QStringLiteral(".listed"), figures.listed);
                say(prefix + QStringLiteral(".finished"), figures.finished);
            }
        }
    }
    return true;
}

// --- 3. Arrow keys over a list that holds a title of 2 MB.

bool runKeys(const QString &folder, int runs)
{
    TestHttpServer server;
    serveSmallFeeds(server);
    const QString site = QStringLiteral("http://") + server.hostPort();
    const QString words = QStringLiteral("Überlange Schlagzeile über Äpfel, Öl und Straßen; ");
    // The text has 50 characters, five of them two bytes long in UTF-8, so 55 bytes. 2,000,000 /
    // 55 is 36,363 in whole numbers; the + 1 makes it 36,364 repeats, 2,000,020 bytes, just over
    // the 2 MB instead of just under.
    const QString huge = words.repeated(2 * 1000 * 1000 / int(words.toUtf8().size()) + 1);
    QList<fixtures::Item> items = fixtures::numbered(QStringLiteral("Meldung"),
                                                     site + QStringLiteral("/newsticker/meldung"), 30);
    // Index 3 puts the long title among the first rows the arrow key reaches from row 0. The feed
    // then has 31 items, the row count refreshOnce waits for, and the same index is read back at
    // the end.
    items.insert(3, {huge, site + QStringLiteral("/newsticker/meldung/riesig.html")});
    server.setBody(sourceInfo(nsHeise).path, fixtures::rdf(items));
    say(QStringLiteral("keys.titlebytes"), huge.toUtf8().size());

    const QString home = folder + QStringLiteral("/keys");
    if (!writeSetup(home, server.hostPort(), QByteArray()))
        return fail(QStringLiteral("setup.ini nicht geschrieben"));
    qputenv("KIVOVORLIX_HOME", home.toUtf8());
    ProgramWindowsRig windows;
    TfrmMainKivoVorlix &window = windows.frmMainKivoVorlix;
    if (showWindow(window) < 0 || refreshOnce(window, 31).stall < 0)
        return false;
    HeadlineView &grid = *part<HeadlineView>(&window, "headlineList");
    window.activateWindow();
    grid.setFocus();
    if (!waitUntil([&] { return grid.hasFocus(); }, 5000))
        return fail(QStringLiteral("Die Schlagzeilenliste bekommt den Fokus nicht"));
    // Leaves the window time to finish layout and painting before the first measured press.
    settle(1000);

    for (int run = 0; run < runs; ++run) {
        // Starting from row 0 makes the row reached equal to the number of presses, which the
        // check after the run relies on.
        window.setCurrentNewsRow(0);
        grid.scrollToTop();
        grid.viewport()->repaint();
        settle(100);
        int pressed = 0;
        // One press per call; the next is queued with a zero timer instead of a loop. That returns
        // to the event loop in between, where the meter's timer can tick. In a plain loop the
        // presses could run together into one long gap.
        std::function<void()> press = [&] {
            QTest::keyClick(&grid, Qt::Key_Down);
            QApplication::processEvents();
            // repaint() paints at once, while update() would just queue a request that may be
            // merged with others. So the cost of painting belongs to the press that caused it.
            grid.viewport()->repaint();
            if (++pressed < KeyPresses)
                QTimer::singleShot(0, &grid, press);
        };
        StallMeter meter;
        meter.start();
        press();
        const bool done = waitUntil([&] { return pressed == KeyPresses; }, 60000);
        const qint64 stall = meter.stop();
        // The current row shows that the presses really moved the selection; counting them alone
        // would not tell.
        if (!done || window.currentNewsRow() != KeyPresses)
            return fail(QStringLiteral("Zeile %1 nach %2 Tasten").arg(window.currentNewsRow()).arg(pressed));
        say(QStringLiteral("keys.stall"), stall);
    }
    // The length as the list holds it, which the report sets beside the bytes that were sent.
    say(QStringLiteral("keys.listedchars"), window.newsModel().title(3).size());
    return true;
}

// --- 4. A settings file of just under 1 MiB.

bool runSettings(const QString &home)
{
    qputenv("KIVOVORLIX_HOME", home.toUtf8());
    // Reading the file as the window's creation does it, on a cold process:
    // the settings and every section of addresses.
    QElapsedTimer clock;
    clock.start();
    // Nothing returns to the event loop between here and the end of the reading, so its whole
    // duration is one stall. That is why the driver prints this time against the stall goal.
    const SettingsFile::Loaded loaded = SettingsFile::load(Ticker::settingsPath());
    const FeedEndpoints hosts = FeedEndpoints::fromIni(loaded.ini);
    const ArchiveSettings archive = ArchiveSettings::fromIni(loaded.ini);
    const IrcSettings irc = IrcSettings::fromIni(loaded.ini);
    const DataInfoLinks links = DataInfoLinks::fromIni(loaded.ini);
    bool found = false;
    const TickerSettings settings = TickerSettings::read(loaded.ini, hosts.ProductHomePage, &found);
    say(QStringLiteral("settings.read"), clock.nsecsElapsed());
    // The checks come after the time was taken and do not add to it. Both the small and the large
    // file set the interval to 7; in the large one it is the last key of its section, so finding
    // it shows that the section was read to the end.
    if (!found || settings.intervalMinutes != 7 || archive.driver.isEmpty() || irc.address.isEmpty()
        || links.supportMail.isEmpty())
        return fail(QStringLiteral("Einstellungen unvollständig gelesen"));

    clock.restart();
    ProgramWindowsRig windows;
    // Taken before the window is looked at, so the figure holds the creation alone.
    const qint64 created = clock.nsecsElapsed();
    TfrmMainKivoVorlix &window = windows.frmMainKivoVorlix;
    // The same value is checked where it takes effect: 7 on the slider and 7 * 60,000 = 420,000 ms
    // in the refresh timer.
    if (!window.lastMessage().isEmpty() || part<QSlider>(&window, "intervalSlider")->value() != 7
        || window.ticker().refreshTimer()->interval() != 7 * 60000)
        return fail(QStringLiteral("Einstellungen nicht gelesen: Intervall %1, %2")
                        .arg(part<QSlider>(&window, "intervalSlider")->value())
                        .arg(window.lastMessage()));
    say(QStringLiteral("settings.create"), created);
    return true;
}

} // namespace

// ~100,000 keys in section SETUP and another one; the interval comes last.
QByteArray hugeSettings(const QString &hostPort, int *keys)
{
    // 1,048,512 bytes, 64 below 1 MiB. The result has exactly this size as long as the host lines
    // are short enough to fit.
    const qint64 size = 1024 * 1024 - 64;
    const QByteArray hp = hostPort.toLatin1();
    QByteArray ini = "[SETUP]\nautoupdate=1\nownhp=0\nstartmini=0\nmirc=0\ncolorread=13158600\n";
    const QByteArray last = "intervall=7\n[Verlauf]\n";
    const QByteArray hosts = "[HOSTS]\nHeiseHost=" + hp + "\nGolemHost=" + hp + "\nPcweltHost=" + hp
                             + "\nCbaseHost=" + hp + "\nProductHomePage=http://" + hp + "/KivoVorlix\n";
    *keys = 0;
    for (int n = 0; n < 60000; ++n, ++*keys)
        ini += "k" + QByteArray::number(100000 + n) + "=1\n";
    ini += last;
    // The 12 bytes are one more line of 10, such as "v160000=0", and the 2 that the comment line
    // below needs at least. The numbers go on from the count so far, and the loop ends with fewer
    // than 12 bytes free.
    while (ini.size() + hosts.size() + 12 <= size) {
        ini += "v" + QByteArray::number(100000 + *keys) + "=0\n";
        ++*keys;
    }
    // A comment line takes up the rest: ";" and the line end are the 2 bytes subtracted, with 0 to
    // 9 dashes between them. The hosts come last, so they are found after all the filler.
    ini += ';' + QByteArray(size - ini.size() - hosts.size() - 2, '-') + '\n';
    ini += hosts;
    return ini;
}

// The ticker's side: a QApplication as main() builds it, then one input.
int runInput(int argc, char *argv[])
{
    // Qt chooses its platform plugin while the QApplication is built, so this must be set before
    // the next line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept until the end of this function, so the windows, which live inside the run functions,
    // are destroyed before the application object.
    const std::unique_ptr<QApplication> app = tickerApplication(argc, argv);
    const QString input = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    // The settings input comes without a count, as the driver starts a new process for each of its
    // runs.
    const int runs = argc > 4 ? QByteArray(argv[4]).toInt() : 1;
    bool ok = false;
    if (input == QLatin1String("article"))
        ok = runArticle(folder, runs);
    else if (input == QLatin1String("feed") && argc > 5)
        ok = runFeed(folder, runs, QString::fromLocal8Bit(argv[5]));
    else if (input == QLatin1String("keys"))
        ok = runKeys(folder, runs);
    else if (input == QLatin1String("settings"))
        ok = runSettings(folder);
    return ok ? 0 : 1;
}

} // namespace stallbench
