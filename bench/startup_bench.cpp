// Start-up and memory of the ticker with its real windows, offscreen. The
// driver serves six feeds on loopback and starts this program again as the
// ticker (`--ticker`), which reports when the first headlines are listed and,
// in the memory run, the proportional memory of itself and its WebEngine
// processes after the first refresh and after 200 more.
//   kivo_bench_startup [runs, at least 5]
#include "windows/programwindows.h"
#include "mainwindowrig.h"
#include "ticker/ticker.h"
#include "benchfeeds.h"
#include "childrun.h"
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "figures.h"
#include "pss.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

using namespace kivo;

namespace {

// The growth limit printed at the end applies to the sum of these refreshes: 5 MiB over 200 is
// about 26 KiB for each.
constexpr int ExtraRefreshes = 200;

// A nested event loop rather than a sleep, so that timers, network replies and painting go on
// during the wait.
void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Written straight to the descriptor, with no buffer to hold the line back, because the driver
// takes its time when the line arrives. The caller supplies the line break, without which the
// driver does not see a whole line.
void say(const QByteArray &line)
{
    ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
}

// The ticker as main() builds it, plus the reports.
int runTicker(int argc, char *argv[], bool memoryRun)
{
    const std::unique_ptr<QApplication> app = benchrun::tickerApplication(argc, argv);

    ProgramWindowsRig windows;
    TfrmMainKivoVorlix &frmMainKivoVorlix = windows.frmMainKivoVorlix;

    RefreshCycle &refresh = frmMainKivoVorlix.ticker().refresh();
    int finished = 0;
    // Connected before the window is shown, so the first refresh cannot end unnoticed. If that
    // refresh leaves the list empty, LISTED is never sent and the driver counts the run as failed.
    QObject::connect(&refresh, &RefreshCycle::refreshFinished, app.get(), [&] {
        if (++finished == 1 && frmMainKivoVorlix.newsModel().rowCount() > 0)
            say("LISTED\n");
        for (const QString &error : refresh.lastErrors())
            if (!error.isEmpty())
                err() << "Feed-Fehler: " << error << '\n';
    });
    // The clicks come one right after the end of the refresh before; the
    // pause that keeps a held F5 from flooding the publishers would drop them.
    refresh.setRequestPause(0);
    frmMainKivoVorlix.showMaximized();
    // No click precedes this wait: the first refresh has to come from the window itself. Each pass
    // sleeps until an event arrives, then looks at the counter again.
    while (finished == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!memoryRun)
        return frmMainKivoVorlix.newsModel().rowCount() > 0 ? 0 : 1;

    waitFor(3000); // the start page loads in the browser meanwhile
    say("PSS1 " + QByteArray::number(benchrun::pssTree(::getpid())) + '\n');
    for (int i = 0; i < ExtraRefreshes; ++i) {
        // Noted before the click, so the wait below ends even if the refresh finishes inside the
        // click itself.
        const int before = finished;
        frmMainKivoVorlix.brefreshClick();
        while (finished == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    waitFor(3000);
    say("PSS2 " + QByteArray::number(benchrun::pssTree(::getpid())) + '\n');
    frmMainKivoVorlix.close();
    return 0;
}

// What the driver learned from one child. Times are nanoseconds from just before the launch; the
// memory figures are in KiB, as the division by 1024 for the MiB output shows. Zero means that the
// line never came.
struct TickerRun
{
    bool ok = false;
    qint64 listedNs = 0;
    qint64 pss1 = 0, pss2 = 0;
};

TickerRun startTicker(const QString &home, bool memoryRun)
{
    TickerRun result;
    QProcess ticker;
    QProcessEnvironment env = benchrun::childEnvironment();
    env.insert(QStringLiteral("KIVOVORLIX_HOME"), home);
    ticker.setProcessEnvironment(env);
    ticker.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{QStringLiteral("--ticker")};
    if (memoryRun)
        args << QStringLiteral("--memory");
    // Started before the process, so launching and loading the program count towards the start-up
    // figure.
    QElapsedTimer timer;
    timer.start();
    ticker.start(QCoreApplication::applicationFilePath(), args);
    const int limitMs = memoryRun ? 600000 : 60000;
    QByteArray seen;
    // Output can still be waiting after the child has ended, so the loop goes on until that is
    // read too; otherwise a last PSS2 could be lost.
    while (ticker.state() != QProcess::NotRunning || ticker.bytesAvailable() > 0) {
        if (timer.elapsed() > limitMs) {
            err() << "Ticker abgebrochen nach " << limitMs / 1000 << " s\n";
            break;
        }
        // Keeps the driver's own timers running while it waits here; in the memory run the timer
        // that changes the feeds depends on it. The wait of at most 20 ms below bounds each pass,
        // so the time limit is checked regularly as well.
        QCoreApplication::processEvents();
        if (!ticker.canReadLine() && !ticker.waitForReadyRead(20))
            continue;
        while (ticker.canReadLine()) {
            const QByteArray line = ticker.readLine().trimmed();
            if (line == "LISTED")
                result.listedNs = timer.nsecsElapsed();
            else if (line.startsWith("PSS1 "))
                result.pss1 = line.mid(5).toLongLong();
            else if (line.startsWith("PSS2 "))
                result.pss2 = line.mid(5).toLongLong();
        }
    }
    // Still running only after the time limit. Waiting for the end after the kill lets the exit
    // status below describe the finished process, and a killed child does not count as a normal
    // exit.
    if (ticker.state() != QProcess::NotRunning) {
        ticker.kill();
        ticker.waitForFinished(5000);
    }
    result.ok = result.listedNs > 0 && (!memoryRun || (result.pss1 > 0 && result.pss2 > 0))
                && ticker.exitStatus() == QProcess::NormalExit && ticker.exitCode() == 0;
    if (!result.ok)
        err() << "Ticker-Lauf fehlgeschlagen (Ende " << ticker.exitStatus() << "/" << ticker.exitCode() << ", gelistet "
              << result.listedNs << ", PSS " << result.pss1 << "/" << result.pss2 << "):\n"
              << QString::fromLocal8Bit(ticker.readAllStandardError().right(3000)) << '\n';
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    // Decided before any application object exists, since a process may have only one and the
    // ticker's side creates its own.
    if (argc > 1 && qstrcmp(argv[1], "--ticker") == 0)
        return runTicker(argc, argv, argc > 2 && qstrcmp(argv[2], "--memory") == 0);

    QCoreApplication app(argc, argv);
    // Five is the floor: "3" and text that is no number (read as 0) both give 5, while "12" gives
    // 12.
    const int runs = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    TestHttpServer server;
    benchdata::serveFeeds(server, 50);
    server.setBody(QStringLiteral("/KivoVorlix"),
                   "<!DOCTYPE html><html><head><title>KivoVorlix</title></head><body><h1>KivoVorlix</h1>"
                   "<p>Startseite</p></body></html>",
                   "text/html; charset=utf-8");
    const QString home = dir.path() + QStringLiteral("/home");

    std::vector<qint64> listed;
    for (int run = 0; run < runs; ++run) {
        // Every run starts from an empty home with nothing but the new settings, so no run profits
        // from what an earlier one stored.
        QDir(home).removeRecursively();
        if (!benchdata::writeLoopbackSetup(home, server.hostPort()))
            return 1;
        const TickerRun r = startTicker(home, false);
        if (!r.ok)
            return 1;
        listed.push_back(r.listedNs);
    }
    out() << limitLine(QStringLiteral("start-up to the first listed headline (offscreen, median of %1)").arg(runs),
                       medianMs(listed) / 1000.0, 1.5, QStringLiteral("s"), 2)
          << '\n';
    out().flush();

    // The memory run: the feeds change every 50 ms, so the refreshes find new
    // top headlines, archive them and raise the alert as in daily use.
    QDir(home).removeRecursively();
    if (!benchdata::writeLoopbackSetup(home, server.hostPort()))
        return 1;
    int generation = 0;
    QTimer rotate;
    QObject::connect(&rotate, &QTimer::timeout, [&] {
        ++generation;
        for (NewsSource source : allNewsSources()) {
            // Built anew from the 50 items on each tick, so added items do not pile up and the
            // feed keeps its size; only the generation number in title and link changes.
            QByteArray doc = benchdata::feedDocument(source, 50);
            // A fresh first item in front of the others.
            const QByteArray marker = doc.contains("<item>") ? QByteArray("<item>") : QByteArray();
            const int at = doc.indexOf(marker);
            const QByteArray item = "<item><title>Neue Meldung Nummer " + QByteArray::number(generation) + " von "
                                    + sourceInfo(source).subscriptionKey.toLatin1()
                                    + "</title><link>http://www.example.invalid/" + QByteArray::number(generation)
                                    + "</link></item>\n  ";
            doc.insert(at, item);
            server.setBody(sourceInfo(source).path, doc);
        }
    });
    rotate.start(50);
    TickerRun memory;
    QEventLoop loop;
    // Started from within the loop. startTicker blocks this call until the child is done but turns
    // events itself, so the feeds keep changing meanwhile; quit() then ends exec().
    QTimer::singleShot(0, &loop, [&] {
        memory = startTicker(home, true);
        loop.quit();
    });
    loop.exec();
    rotate.stop();
    if (!memory.ok)
        return 1;
    out() << limitLine(QStringLiteral("memory (PSS, all processes) after the first refresh"), memory.pss1 / 1024.0, 220,
                       QStringLiteral("MiB"))
          << '\n';
    // A difference of two KiB figures: 2560 KiB more prints as 2.5 MiB, and a ticker that shrank
    // gives a negative value.
    out() << limitLine(QStringLiteral("memory growth after %1 further refreshes").arg(ExtraRefreshes),
                       (memory.pss2 - memory.pss1) / 1024.0, 5, QStringLiteral("MiB"))
          << '\n';
    return 0;
}
