// Opening addresses with the desktop's program: a real xdg-open on PATH, a
// shell script that ends as the desktop's would.
#include "feeds/headlinegrid.h"
#include "newscolumnrig.h"
#include "kit/desktopopener.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"
#include "windows/datainfo.h"
#include "windows/vorlixinfo.h"

#include "feedfixtures.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace kivo;
using testsupport::part;

namespace {

// The QTRY waits poll and go on as soon as their condition holds, so the full 20 s pass only when
// something fails.
constexpr int Patience = 20000; // ms for anything a program does

// Read during static initialization, before a test changes PATH. Both ~ScriptedDesktop() and
// cleanup() restore from this copy.
const QByteArray OriginalPath = qgetenv("PATH");

// The status bar text is compared with this literally, so the German wording here has to change
// together with the program's.
QString failureNote(const QUrl &url)
{
    return QStringLiteral("Nicht geöffnet: Auf diesem Desktop ist kein Programm für „%1“ eingerichtet (xdg-open).")
        .arg(url.toDisplayString());
}

// The state letter of a process in /proc ('S', 'R', 'Z' ...); 0 when there
// is no such process (it ended and was reaped).
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold blanks or parentheses, so only
    // the last one counts. In "4711 (xdg-open) S 1" it is at index 14, and the state letter is two
    // further, at 16.
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

// A zombie still has its /proc entry although it has ended, so a mere look for the process is not
// enough.
bool runs(qint64 pid)
{
    const char state = processState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

// PATH that begins with a folder holding an xdg-open script. The script
// notes its process id, the number of its arguments and the first one, then
// runs `body`. The original PATH comes back when it goes.
class ScriptedDesktop
{
public:
    // On an early return m_valid stays false and PATH is untouched, so a test has to check
    // isValid() before it opens an address; otherwise the desktop's own xdg-open could be started.
    explicit ScriptedDesktop(const QString &body, const QString &interpreter = QStringLiteral("/bin/sh"))
    {
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        if (!m_dir.isValid() || !script.open(QIODevice::WriteOnly))
            return;
        // The note is written under another name and then renamed, so once hasRun() sees it, it is
        // complete. The body runs in the same shell, which makes $$ the process id that the opener
        // started. Both texts go into one arg() call, so a place marker inside the body would not
        // be replaced again.
        script.write(QStringLiteral("#!%1\n"
                                    "dir=$(dirname \"$0\")\n"
                                    "printf '%s\\n%s\\n%s\\n' \"$$\" \"$#\" \"$1\" > \"$dir/note.tmp\"\n"
                                    "mv \"$dir/note.tmp\" \"$dir/note\"\n"
                                    "%2\n")
                         .arg(interpreter, body)
                         .toUtf8());
        // Closing writes out the buffered text before the script can be started.
        script.close();
        m_valid = script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The folder goes in front of the old PATH instead of replacing it, because the script
        // itself needs dirname, mv, rm and sleep.
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + OriginalPath);
    }
    // The body of the destructor runs before the members go, so PATH no longer names the folder
    // when m_dir deletes it.
    ~ScriptedDesktop() { qputenv("PATH", OriginalPath); }

    bool isValid() const { return m_valid; }
    bool hasRun() const { return QFile::exists(m_dir.filePath(QStringLiteral("note"))); }
    // The process id, the number of arguments and the first one.
    QStringList note() const
    {
        QFile file(m_dir.filePath(QStringLiteral("note")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // 0 as long as there is no note, so wait for hasRun() before asking.
    qint64 pid() const { return note().value(0).toLongLong(); }
    // Asks a running Answering script for a sign of life.
    void ping() const { touch(QStringLiteral("ping")); }
    // The script never removes its answer, so only the first ping of a ScriptedDesktop proves
    // anything.
    bool hasAnswered() const { return QFile::exists(m_dir.filePath(QStringLiteral("pong"))); }
    // Lets an Answering script end, with status 3.
    void go() const { touch(QStringLiteral("go")); }

private:
    void touch(const QString &name) const
    {
        // Opening for writing creates the file, and its existence is the whole message. If that
        // fails there is only a warning, and the test that waits for the answer runs into its
        // timeout.
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            qWarning("Kann %s nicht anlegen", qPrintable(file.fileName()));
    }

    QTemporaryDir m_dir;
    bool m_valid = false;
};

// Runs like xdg-open on a desktop that waits for the browser: until
// ScriptedDesktop::go() (then it fails with status 3) or at most about 30 s,
// and answers each ping.
const QString Answering = QStringLiteral("i=0\n"
                                         "while [ ! -e \"$dir/go\" ] && [ $i -lt 600 ]; do\n"
                                         "  if [ -e \"$dir/ping\" ]; then rm -f \"$dir/ping\"; : > \"$dir/pong\"; fi\n"
                                         "  sleep 0.05; i=$((i + 1))\n"
                                         "done\n"
                                         "exit 3");

} // namespace

// QTest keeps the values of a data column by their meta type, which the enum needs for addColumn
// and QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(DesktopOpener::ExitWatch)

class TestDesktopOpener : public QObject
{
    Q_OBJECT
public slots:
    // Takes the place of the desktop when there is no xdg-open.
    void recordUrl(const QUrl &url) { m_handled << url; }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void programEnds_data();
    void programEnds();
    void onlyWebAndMailAddressesGo_data();
    void onlyWebAndMailAddressesGo();
    void programThatCannotStart();
    void runningProgramIsLeftAlone_data();
    void runningProgramIsLeftAlone();
    void withoutXdgOpen();
    void placesReportTheFailure_data();
    void placesReportTheFailure();
    void closedWindowLeavesTheProgram_data();
    void closedWindowLeavesTheProgram();

private:
    // Ends a program a test left running, and sees that it is reaped.
    void endLater(qint64 pid) { m_leftRunning << pid; }

    // Home folder for the whole run, shared by all tests; placesReportTheFailure() therefore
    // clears its data folder for each row.
    QTemporaryDir m_home;
    QList<QUrl> m_handled;
    // Filled by endLater() and worked off in cleanup(), which QTest also calls after a failed
    // test.
    QList<qint64> m_leftRunning;
};

void TestDesktopOpener::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before the first test creates a window, so that the program's data lies in the temporary
    // folder.
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });
}

void TestDesktopOpener::init()
{
    // recordUrl() only appends, and withoutXdgOpen() compares the whole list.
    m_handled.clear();
}

void TestDesktopOpener::cleanup()
{
    // withoutXdgOpen() changes PATH without a ScriptedDesktop, so nothing else would restore it.
    qputenv("PATH", OriginalPath);
    for (const qint64 pid : std::as_const(m_leftRunning)) {
        // By now the script's folder is gone and go() can no longer reach it, hence the signal. A
        // process that has already ended is skipped.
        if (runs(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    // Whoever watched them, or the thread left behind for them, reaps them.
    for (const qint64 pid : std::as_const(m_leftRunning))
        QTRY_VERIFY_WITH_TIMEOUT(processState(pid) == 0, Patience);
    m_leftRunning.clear();
}

void TestDesktopOpener::programEnds_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<DesktopOpener::ExitWatch>("watch");
    QTest::addColumn<QUrl>("address");
    QTest::addColumn<QString>("argument"); // what xdg-open gets
    QTest::addColumn<bool>("reported");

    const auto descriptor = DesktopOpener::ExitWatch::Descriptor;
    const auto thread = DesktopOpener::ExitWatch::Thread;
    const QUrl plain(QStringLiteral("http://www.heise.de/newsticker/meldung/1.html"));
    // A blank and umlauts in both path and query: xdg-open must get them percent-encoded as UTF-8,
    // for example "Ä" as %C3%84, while ?, =, & and # keep their meaning.
    const QUrl odd(QStringLiteral("https://www.golem.de/a b/Ärger?x=1&y=ö ü#teil"));
    const QString oddEncoded = QStringLiteral("https://www.golem.de/a%20b/%C3%84rger?x=1&y=%C3%B6%20%C3%BC#teil");
    const QUrl mail(QStringLiteral("mailto:support@kivoedv.de?subject=KivoVorlix%20Datenbankproblem&body="));
    // Already encoded, so it must arrive unchanged: %20 may not become %2520.
    const QString mailEncoded = QStringLiteral("mailto:support@kivoedv.de?subject=KivoVorlix%20Datenbankproblem&body=");

    // "no method available": no browser behind xdg-open.
    QTest::newRow("exit 3") << QStringLiteral("exit 3") << descriptor << plain << plain.toString() << true;
    QTest::newRow("exit 4, thread") << QStringLiteral("exit 4") << thread << odd << oddEncoded << true;
    QTest::newRow("exit 0") << QStringLiteral("exit 0") << descriptor << odd << oddEncoded << false;
    QTest::newRow("exit 0, thread") << QStringLiteral("exit 0") << thread << mail << mailEncoded << false;
    // The shell kills itself and leaves no exit status; an end by signal has to count as a failure
    // too.
    QTest::newRow("killed") << QStringLiteral("kill -KILL $$") << descriptor << mail << mailEncoded << true;
    QTest::newRow("killed, thread") << QStringLiteral("kill -TERM $$") << thread << plain << plain.toString() << true;
}

void TestDesktopOpener::programEnds()
{
    QFETCH(QString, body);
    QFETCH(DesktopOpener::ExitWatch, watch);
    QFETCH(QUrl, address);
    QFETCH(QString, argument);
    QFETCH(bool, reported);

    ScriptedDesktop desktop(body);
    QVERIFY(desktop.isValid());
    DesktopOpener opener(nullptr, watch);
    QSignalSpy notOpened(&opener, &DesktopOpener::notOpened);
    // True only means that the program started. How it ended comes later, through notOpened.
    QVERIFY(opener.open(address));
    // Checked before the event loop runs again; the wait below then lets the opener notice the
    // end.
    QCOMPARE(opener.watching(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(opener.watching(), 0, Patience);

    // Read without a further wait, so the signal has to be out by the time watching() falls to 0.
    QCOMPARE(notOpened.count(), reported ? 1 : 0);
    if (reported)
        QCOMPARE(notOpened.first().first().toUrl(), address);
    const QStringList note = desktop.note();
    QCOMPARE(note.size(), 3);
    // One argument, even for addresses with blanks or &: nothing on the way may split them.
    QCOMPARE(note.at(1), QStringLiteral("1"));
    QCOMPARE(note.at(2), argument);
    // Reaped, not left as a zombie.
    QCOMPARE(processState(desktop.pid()), char(0));
}

void TestDesktopOpener::onlyWebAndMailAddressesGo_data()
{
    QTest::addColumn<QUrl>("address");
    QTest::newRow("option") << QUrl(QStringLiteral("-help"));
    QTest::newRow("option after blanks") << QUrl(QStringLiteral("  --version"));
    QTest::newRow("local file") << QUrl(QStringLiteral("file:///etc/passwd"));
    QTest::newRow("no scheme") << QUrl(QStringLiteral("www.heise.de/a.html"));
    QTest::newRow("script") << QUrl(QStringLiteral("javascript:alert(1)"));
    QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://ftp.example.invalid/x"));
    QTest::newRow("empty") << QUrl();
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://exa mple.invalid/"), QUrl::StrictMode);
}

void TestDesktopOpener::onlyWebAndMailAddressesGo()
{
    QFETCH(QUrl, address);
    ScriptedDesktop desktop(QStringLiteral("exit 0"));
    QVERIFY(desktop.isValid());
    DesktopOpener opener;
    // The static check and open() itself both have to refuse, since a caller may use open()
    // without asking first.
    QVERIFY(!DesktopOpener::isOpenable(address));
    QVERIFY(!opener.open(address));
    // Nothing was started: a start counts at once.
    QCOMPARE(opener.watching(), 0);
    QVERIFY(!desktop.hasRun());
}

void TestDesktopOpener::programThatCannotStart()
{
    // The script exists and is executable, but its interpreter does not exist, so the start itself
    // fails and not the program afterwards.
    ScriptedDesktop desktop(QStringLiteral("exit 0"), QStringLiteral("/nonexistent/shell"));
    QVERIFY(desktop.isValid());
    DesktopOpener opener;
    QSignalSpy notOpened(&opener, &DesktopOpener::notOpened);
    QVERIFY(!opener.open(QUrl(QStringLiteral("http://www.heise.de"))));
    QCOMPARE(opener.watching(), 0);
    QVERIFY(!desktop.hasRun());
    QCOMPARE(notOpened.count(), 0); // told by the result, not twice
}

void TestDesktopOpener::runningProgramIsLeftAlone_data()
{
    QTest::addColumn<DesktopOpener::ExitWatch>("watch");
    QTest::newRow("descriptor") << DesktopOpener::ExitWatch::Descriptor;
    QTest::newRow("thread") << DesktopOpener::ExitWatch::Thread;
}

void TestDesktopOpener::runningProgramIsLeftAlone()
{
    QFETCH(DesktopOpener::ExitWatch, watch);
    ScriptedDesktop desktop(Answering);
    QVERIFY(desktop.isValid());
    auto opener = std::make_unique<DesktopOpener>(nullptr, watch);
    QSignalSpy notOpened(opener.get(), &DesktopOpener::notOpened);
    bool timerRan = false;
    // Fires only when the event loop runs, so timerRan shows that waiting for the program does not
    // block it.
    QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });

    QVERIFY(opener->open(QUrl(QStringLiteral("http://www.heise.de"))));
    // The call came back while the program runs, and the event loop goes on.
    QTRY_VERIFY_WITH_TIMEOUT(desktop.hasRun(), Patience);
    const qint64 pid = desktop.pid();
    // Noted before the next checks, because a failing one leaves the test at once and the script
    // would run on.
    endLater(pid);
    QTRY_VERIFY_WITH_TIMEOUT(timerRan, Patience);
    QVERIFY(runs(pid));
    QCOMPARE(opener->watching(), 1);
    QCOMPARE(notOpened.count(), 0);

    // Going away does not end it.
    opener.reset();
    // Carries out pending deleteLater() calls, so that helpers given up that way are gone as well
    // before the script is asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Asked only after the opener is gone, so the answer shows that the script still works and not
    // just that its process exists.
    desktop.ping();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.hasAnswered(), Patience);
    QVERIFY(runs(pid));
    QCOMPARE(notOpened.count(), 0);
}

void TestDesktopOpener::withoutXdgOpen()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    qputenv("PATH", QFile::encodeName(empty.path()));
    DesktopOpener opener;
    QSignalSpy notOpened(&opener, &DesktopOpener::notOpened);

    // The system's opener decides, at once.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "recordUrl");
    const bool opened = opener.open(QUrl(QStringLiteral("https://www.computerbase.de")));
    // Taken back before the first check, which would leave the function on failure and keep the
    // handler set. The dialog below also needs it gone, or its address would count as opened.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QVERIFY(opened);
    QCOMPARE(m_handled, QList<QUrl>{QUrl(QStringLiteral("https://www.computerbase.de"))});

    // Nothing on this desktop opens it: the dialog says so right away.
    TfrmVorlixInfo dialog;
    QSignalSpy failed(&dialog, &TfrmVorlixInfo::openFailed);
    dialog.JvLinkLabel4Click();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toUrl(), QUrl(TfrmVorlixInfo::GolemAddress));
    QCOMPARE(notOpened.count(), 0);
    QCOMPARE(opener.watching(), 0);
}

void TestDesktopOpener::placesReportTheFailure_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("reported");
    for (const QString &place :
         {QStringLiteral("browse button"), QStringLiteral("info window"), QStringLiteral("archive notice")}) {
        QTest::addRow("%s, exit 3", qPrintable(place)) << place << QStringLiteral("exit 3") << true;
        QTest::addRow("%s, exit 0", qPrintable(place)) << place << QStringLiteral("exit 0") << false;
    }
}

// The places as the program wires them: each place's failure ends up in
// the status bar under the headline list.
void TestDesktopOpener::placesReportTheFailure()
{
    QFETCH(QString, place);
    QFETCH(QString, body);
    QFETCH(bool, reported);

    TestHttpServer server;
    const QString site = QStringLiteral("http://") + server.hostPort();
    // Every feed answers, so that the refresh's status has nothing to tell.
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        // Only the Heise items link to the test server; the browse button case recognizes its
        // address by that.
        const auto items = source == nsHeise
                               ? fixtures::numbered(QStringLiteral("Heise"), site + QStringLiteral("/heise/a"), 2)
                               : fixtures::numbered(info.title, QStringLiteral("http://www.example.invalid/n"), 2);
        server.setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                   : fixtures::rdf(items, info.firstItemIndex == 2));
    }
    // Starts each row without the data of the row before.
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    {
        // The block closes the file, and so writes it out, before NewsColumnRig is created.
        QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                                 "ProductHomePage=%2/KivoVorlix\n")
                      .arg(server.hostPort(), site)
                      .toUtf8());
    }
    ScriptedDesktop desktop(body);
    QVERIFY(desktop.isValid());
    NewsColumnRig main;
    TfrmVorlixInfo info;
    TfrmDataInfo notice(main.program().title());
    main.setSecondaryWindows(&info, &notice);
    QLabel *status = part<QLabel>(&main, "statusText");
    QSignalSpy infoFailed(&info, &TfrmVorlixInfo::openFailed);
    QSignalSpy noticeFailed(&notice, &TfrmDataInfo::openFailed);

    QUrl address;
    DesktopOpener *opener = nullptr;
    if (place == QLatin1String("browse button")) {
        QVERIFY(main.refresh(Patience));
        main.setCurrentNewsRow(0);
        // The model's link has no scheme, so it is added here; the next check would fail on a
        // doubled one.
        address = QUrl(QStringLiteral("http://") + main.newsModel().link(0));
        QVERIFY(address.toString().startsWith(site + QStringLiteral("/heise/a")));
        opener = part<DesktopOpener>(&main, "desktopOpener");
        main.sharing().btnBrowseClick();
    } else if (place == QLatin1String("info window")) {
        address = QUrl(TfrmVorlixInfo::ComputerbaseAddress);
        opener = part<DesktopOpener>(&info, "desktopOpener");
        info.JvLinkLabel6Click();
    } else {
        address = QUrl(QStringLiteral("mailto:support@kivoedv.de?subject=KivoVorlix%20Datenbankproblem&body="));
        opener = part<DesktopOpener>(&notice, "desktopOpener");
        notice.JvLinkLabel3Click();
    }
    // Started, and nothing said before it ended.
    QCOMPARE(opener->watching(), 1);
    QVERIFY(!status->text().contains(QStringLiteral("Nicht geöffnet")));
    QTRY_COMPARE_WITH_TIMEOUT(opener->watching(), 0, Patience);

    const QStringList note = desktop.note();
    QCOMPARE(note.size(), 3);
    QCOMPARE(note.at(1), QStringLiteral("1"));
    QCOMPARE(note.at(2), address.toString(QUrl::FullyEncoded));
    if (reported) {
        // Only the end is compared, as other text may stand before the note.
        QVERIFY2(status->text().endsWith(failureNote(address)), qPrintable(status->text()));
        QCOMPARE(status->toolTip(), address.toDisplayString());
    } else {
        QVERIFY2(!status->text().contains(QStringLiteral("Nicht geöffnet")), qPrintable(status->text()));
        QVERIFY(status->toolTip().isEmpty());
    }
    // Each window reports only its own failure: "info window, exit 3" expects 1 here and 0 below,
    // and the browse button expects 0 for both.
    QCOMPARE(infoFailed.count(), reported && place == QLatin1String("info window") ? 1 : 0);
    QCOMPARE(noticeFailed.count(), reported && place == QLatin1String("archive notice") ? 1 : 0);
}

void TestDesktopOpener::closedWindowLeavesTheProgram_data()
{
    QTest::addColumn<bool>("failsLater");
    QTest::newRow("browser still open") << false;
    QTest::newRow("fails after the window went") << true;
}

void TestDesktopOpener::closedWindowLeavesTheProgram()
{
    QFETCH(bool, failsLater);
    ScriptedDesktop desktop(Answering);
    QVERIFY(desktop.isValid());
    auto dialog = std::make_unique<TfrmVorlixInfo>();
    int reports = 0;
    // The counter lives in the test and not in the dialog, so it can still be read after the
    // dialog is gone.
    connect(dialog.get(), &TfrmVorlixInfo::openFailed, this, [&reports] { ++reports; });
    dialog->JvLinkLabel1Click();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.hasRun(), Patience);
    const qint64 pid = desktop.pid();
    endLater(pid);

    dialog.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    desktop.ping();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.hasAnswered(), Patience);
    QVERIFY(runs(pid));
    if (failsLater) {
        // Its failure has nobody left to tell; it is reaped all the same.
        desktop.go();
        QTRY_VERIFY_WITH_TIMEOUT(processState(pid) == 0, Patience);
        // Gives a late report the chance to arrive before the counter is checked.
        QCoreApplication::processEvents();
    }
    QCOMPARE(reports, 0);
}

QTEST_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"
