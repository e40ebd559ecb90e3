// A refresh started from the toolbar of the running ticker, with its real
// windows offscreen: how long from the click until the list shows the new
// headlines, at 6 x 500 and 6 x 5000 items, and the proportional memory of
// the ticker and its WebEngine processes after 20 and 40 refreshes of 6 x
// 5000. The driver serves the feeds on loopback and starts this program
// again as the ticker (`--ticker <items> <refreshes>`); the first refresh,
// which archives every headline, is not counted. Last, the ticker as it runs
// for days: 2,000 refreshes of 6 x 50 items, each feed with one new item each
// time (`--steady <refreshes>`, the feeds served from the ticker's own process),
// and its memory growth from the 1,000th to the 2,000th.
//   kivo_bench_toolbar [refreshes at 6 x 500, at least 5]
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
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

using namespace kivo;

namespace {

constexpr int LargeRefreshes = 40;
constexpr int SteadyRefreshes = 2000;
constexpr int SteadyItems = 50;

void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int runTicker(int argc, char *argv[])
{
    const int items = QByteArray(argv[2]).toInt();
    const int refreshes = QByteArray(argv[3]).toInt();
    const std::unique_ptr<QApplication> app = benchrun::tickerApplication(argc, argv);

    ProgramWindowsRig windows;
    TfrmMainKivoVorlix &frmMainKivoVorlix = windows.frmMainKivoVorlix;
    RefreshCycle &refresh = frmMainKivoVorlix.ticker().refresh();
    // The clicks come one right after the end of the refresh before; the
    // pause that keeps a held F5 from flooding the publishers would drop them.
    refresh.setRequestPause(0);
    int finished = 0;
    int listed = 0;
    QObject::connect(&refresh, &RefreshCycle::refreshFinished, app.get(), [&] { ++finished; });
    QObject::connect(&refresh, &RefreshCycle::listed, app.get(), [&] { ++listed; });
    frmMainKivoVorlix.showMaximized();
    while (finished == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (frmMainKivoVorlix.newsModel().rowCount() != 6 * items) {
        benchrun::fail(QStringLiteral("erste Aktualisierung: %1 Zeilen").arg(frmMainKivoVorlix.newsModel().rowCount()));
        return 1;
    }
    waitFor(3000); // the start page loads in the browser meanwhile

    for (int i = 1; i <= refreshes; ++i) {
        const int listedBefore = listed;
        const int finishedBefore = finished;
        QElapsedTimer clock;
        clock.start();
        frmMainKivoVorlix.brefreshClick();
        while (listed == listedBefore)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchrun::say(QStringLiteral("listed"), clock.nsecsElapsed());
        while (finished == finishedBefore)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (frmMainKivoVorlix.newsModel().rowCount() != 6 * items)
            return 1;
        if (i == refreshes / 2 || i == refreshes) {
            waitFor(1000);
            benchrun::say(QStringLiteral("pss%1").arg(i), benchrun::pssTree(::getpid()));
            benchrun::say(QStringLiteral("own%1").arg(i), benchrun::pssOf(::getpid()));
        }
    }
    frmMainKivoVorlix.close();
    return 0;
}

// Refreshes as the days go by: each feed has one new item each time.
int runSteady(int argc, char *argv[])
{
    const int refreshes = QByteArray(argv[2]).toInt();
    const std::unique_ptr<QApplication> app = benchrun::tickerApplication(argc, argv);
    TestHttpServer server;
    server.setBody(QStringLiteral("/KivoVorlix"),
                   "<!DOCTYPE html><html><head><title>KivoVorlix</title></head><body><p>Startseite</p></body></html>",
                   "text/html; charset=utf-8");
    benchdata::serveFeeds(server, SteadyItems);
    if (!benchdata::writeLoopbackSetup(qEnvironmentVariable("KIVOVORLIX_HOME"), server.hostPort()))
        return 1;

    ProgramWindowsRig windows;
    TfrmMainKivoVorlix &frmMainKivoVorlix = windows.frmMainKivoVorlix;
    RefreshCycle &refresh = frmMainKivoVorlix.ticker().refresh();
    refresh.setRequestPause(0);
    int finished = 0;
    QObject::connect(&refresh, &RefreshCycle::refreshFinished, app.get(), [&] { ++finished; });
    frmMainKivoVorlix.showMaximized();
    while (finished == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waitFor(3000); // the start page loads in the browser meanwhile

    for (int i = 1; i <= refreshes; ++i) {
        benchdata::serveFeeds(server, SteadyItems, benchdata::FeedShape::Plain, i);
        const int finishedBefore = finished;
        frmMainKivoVorlix.brefreshClick();
        while (finished == finishedBefore)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (refresh.freshHeadlines().newCount != NewsSourceCount) {
            benchrun::fail(
                QStringLiteral("Aktualisierung %1: %2 neue Meldungen").arg(i).arg(refresh.freshHeadlines().newCount));
            return 1;
        }
        if (i % 250 == 0 || i == refreshes / 2 || i == refreshes) {
            waitFor(1000);
            benchrun::say(QStringLiteral("pss%1").arg(i), benchrun::pssTree(::getpid()));
            benchrun::say(QStringLiteral("own%1").arg(i), benchrun::pssOf(::getpid()));
        }
    }
    frmMainKivoVorlix.close();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--ticker") == 0)
        return runTicker(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--steady") == 0)
        return runSteady(argc, argv);

    QCoreApplication app(argc, argv);
    const int smallRefreshes = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 10;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The child runs the event loop of its own process; the server answers
    // from its own thread.
    TestHttpServer server;
    server.setBody(QStringLiteral("/KivoVorlix"),
                   "<!DOCTYPE html><html><head><title>KivoVorlix</title></head><body><p>Startseite</p></body></html>",
                   "text/html; charset=utf-8");
    const QString home = dir.path() + QStringLiteral("/home");
    bool ok = true;
    for (const auto &[items, refreshes] : {std::pair{500, smallRefreshes}, std::pair{5000, LargeRefreshes}}) {
        benchdata::serveFeeds(server, items);
        QDir(home).removeRecursively();
        if (!benchdata::writeLoopbackSetup(home, server.hostPort()))
            return 1;
        qputenv("KIVOVORLIX_HOME", home.toUtf8());
        benchrun::Figures figures;
        if (!benchrun::runChild({QStringLiteral("--ticker"), QString::number(items), QString::number(refreshes)}, 1200,
                                figures, QStringLiteral("Ticker mit 6 x %1").arg(items))) {
            ok = false;
            continue;
        }
        const double limit = items == 500 ? 100 : 350;
        out() << limitLine(QStringLiteral("refresh from the toolbar, 6 x %1 items, listed (median of %2)")
                               .arg(items)
                               .arg(figures.value(QStringLiteral("listed")).size()),
                           medianMs(figures.value(QStringLiteral("listed"))), limit, QStringLiteral("ms"))
              << '\n';
        if (items == 5000) {
            const auto first = [&figures](const QString &key) {
                const std::vector<qint64> values = figures.value(key);
                return values.empty() ? qint64(0) : values.front();
            };
            const qint64 half = first(QStringLiteral("pss%1").arg(refreshes / 2));
            const qint64 end = first(QStringLiteral("pss%1").arg(refreshes));
            out() << limitLine(QStringLiteral("memory (PSS, all processes) after %1 refreshes of 6 x 5000")
                                   .arg(refreshes),
                               end / 1024.0, 200, QStringLiteral("MiB"))
                  << QStringLiteral(" (the ticker's own process %1 MiB, the embedded browser's the rest)")
                         .arg(first(QStringLiteral("own%1").arg(refreshes)) / 1024.0, 0, 'f', 1)
                  << '\n';
            out() << limitLine(
                QStringLiteral("memory growth from the %1th to the %2th refresh").arg(refreshes / 2).arg(refreshes),
                (end - half) / 1024.0, 2, QStringLiteral("MiB"))
                  << '\n';
        }
        out().flush();
    }

    QDir(home).removeRecursively();
    QDir().mkpath(home);
    qputenv("KIVOVORLIX_HOME", home.toUtf8());
    benchrun::Figures figures;
    if (benchrun::runChild({QStringLiteral("--steady"), QString::number(SteadyRefreshes)}, 1800, figures,
                           QStringLiteral("Ticker mit %1 Aktualisierungen").arg(SteadyRefreshes))) {
        const auto first = [&figures](const QString &key) {
            const std::vector<qint64> values = figures.value(key);
            return values.empty() ? qint64(0) : values.front();
        };
        const qint64 half = first(QStringLiteral("pss%1").arg(SteadyRefreshes / 2));
        const qint64 end = first(QStringLiteral("pss%1").arg(SteadyRefreshes));
        out() << limitLine(QStringLiteral(
                               "memory growth from the %1th to the %2th refresh of 6 x %3, one new item per feed each")
                               .arg(SteadyRefreshes / 2)
                               .arg(SteadyRefreshes)
                               .arg(SteadyItems),
                           (end - half) / 1024.0, 2, QStringLiteral("MiB"))
              << QStringLiteral(" (PSS of all processes %1 MiB at the end, the ticker's own process %2 MiB, %3 MiB "
                                "more than at the %4th)")
                     .arg(end / 1024.0, 0, 'f', 1)
                     .arg(first(QStringLiteral("own%1").arg(SteadyRefreshes)) / 1024.0, 0, 'f', 1)
                     .arg((first(QStringLiteral("own%1").arg(SteadyRefreshes))
                           - first(QStringLiteral("own%1").arg(SteadyRefreshes / 2)))
                              / 1024.0,
                          0, 'f', 1)
                     .arg(SteadyRefreshes / 2)
              << '\n';
    } else {
        ok = false;
    }
    return ok ? 0 : 1;
}
