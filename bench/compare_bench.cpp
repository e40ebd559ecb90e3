// The refresh side by side with Newsboat, each as a whole process: the same
// six feeds from one loopback server, 50 and then 500 items per feed. Ours is
// kivo_refresh_once (fetch, read, list, archive) with an archive of 0, 100,000
// and 1,000,000 rows; Newsboat runs `newsboat -x reload` with its own config,
// URL file and cache in a temporary folder, the cache holding as many items as
// the archive holds rows (Newsboat reads all of them at each start). Both run in alternating rounds
// (round k: one run of each, the first of the pair taking turns), so a change
// in the machine's load falls on both; each round gives the ratio ours/Newsboat
// and the median of those ratios stands beside the goal. Ours opens the
// archive as the ticker does for each refresh, without the quick check the
// ticker runs once when it starts; that check has a line of its own, beside
// the cost of starting kivo_refresh_once at all. Last, the instructions of
// that start and of one refresh under callgrind when valgrind is installed.
//   kivo_bench_compare [runs, at least 5] [largest archive]
//   kivo_bench_compare --serve <items> [publisher]  (only serves the feeds, in
//                                          the plain or the publishers' shape)
//   kivo_bench_compare --fill <rows> <file> (only makes an archive)
#include "benchfeeds.h"
#include "benchfill.h"
#include "figures.h"
#include "newsboatcache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace kivo;
using namespace benchdata;

namespace {

// Newsboat reads its whole cache at each start: about 40 s at 1,000,000 items.
constexpr int RunTimeoutMs = 300000;
constexpr int CallgrindTimeoutMs = 600000;

// The goals: our refresh at most this share of Newsboat's time, at 6 x 50 and
// at 6 x 500 items per feed; one refresh of 6 x 5000 items into an empty
// archive under this many instructions, in the plain shape and in the shape
// of the publishers' feeds.
constexpr double GoalRatio50 = 0.25;
constexpr double GoalRatio500 = 0.15;
constexpr double GoalGigaInstructions5000 = 2.5;
constexpr double GoalGigaInstructionsPublisher5000 = 2.0;

QProcessEnvironment cleanEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

// CPU time (user and system) of all children this process has waited for.
qint64 childrenCpuNs()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000
           + (qint64(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
}

struct Run
{
    qint64 wallNs = 0;
    qint64 cpuNs = 0; // of the process and the children it waited for
};

// Runs a program to its end; its wall and CPU time, or nothing when it failed
// or ran past the limit (it is killed then). Only one child runs at a time, so
// the growth of the children's CPU time over the run is this one's.
std::optional<Run> runProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                              QByteArray *output = nullptr, int timeoutMs = RunTimeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const qint64 cpuBefore = childrenCpuNs();
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        err() << program << ": abgebrochen nach " << timeoutMs / 1000 << " s\n";
        return std::nullopt;
    }
    const Run run{timer.nsecsElapsed(), childrenCpuNs() - cpuBefore};
    const QByteArray text = process.readAll();
    if (output)
        *output = text;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        err() << program << " " << args.join(QLatin1Char(' ')) << ": Fehler " << process.exitCode() << "\n"
              << QString::fromLocal8Bit(text.right(2000)) << '\n';
        return std::nullopt;
    }
    return run;
}

// A fresh copy of a database file, on disk before the next run starts: the
// copy's write-back must not fall into the time of whichever program runs
// next. What the last run left beside the copy (its journal, its lock) goes.
bool copyDatabase(const QString &from, const QString &to, const QStringList &companions)
{
    QFile::remove(to);
    for (const QString &suffix : companions)
        QFile::remove(to + suffix);
    if (!QFile::copy(from, to))
        return false;
    QFile copy(to);
    return copy.open(QIODevice::ReadWrite) && ::fsync(copy.handle()) == 0;
}

bool copyArchive(const QString &from, const QString &to)
{
    return copyDatabase(from, to, {QStringLiteral("-wal"), QStringLiteral("-shm")});
}

double ms(qint64 ns)
{
    return ns / 1e6;
}

QString msText(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ms");
}

double medianNs(const std::vector<qint64> &values)
{
    return median(std::vector<double>(values.begin(), values.end()));
}

class Bench
{
public:
    Bench(const QString &folder, int runs)
        : m_folder(folder)
        , m_runs(runs)
    {
        m_refreshOnce = QCoreApplication::applicationDirPath() + QStringLiteral("/kivo_refresh_once");
        m_newsboat = QStandardPaths::findExecutable(QStringLiteral("newsboat"));
        m_env = cleanEnvironment(folder);
    }

    bool hasNewsboat() const { return !m_newsboat.isEmpty(); }

    bool prepareArchives(const std::vector<qint64> &sizes)
    {
        for (qint64 rows : sizes) {
            QElapsedTimer timer;
            timer.start();
            if (!fillArchive(basePath(rows), rows))
                return false;
            out() << "# Archiv mit " << rows << " Zeilen angelegt in "
                  << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s\n";
            out().flush();
        }
        return true;
    }

    // Newsboat's config and URL file: the six feeds on the server at `hostPort`.
    bool setServer(const QString &hostPort)
    {
        m_hostPort = hostPort;
        if (!hasNewsboat())
            return true;
        const QString dir = m_folder + QStringLiteral("/newsboat");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        QFile config(dir + QStringLiteral("/config"));
        QFile urls(dir + QStringLiteral("/urls"));
        if (!config.open(QIODevice::WriteOnly) || !urls.open(QIODevice::WriteOnly))
            return false;
        // Newsboat as it comes: an empty config of its own (one reload thread).
        // With six threads its runs on loopback were no faster here.
        m_feedUrls.clear();
        for (NewsSource source : allNewsSources()) {
            m_feedUrls << QStringLiteral("http://") + m_hostPort + sourceInfo(source).path;
            urls.write(m_feedUrls.last().toLatin1() + '\n');
        }
        m_newsboatDir = dir;
        m_newsboatCache = dir + QStringLiteral("/cache.db");
        m_newsboatArgs = newsboatArgs(m_newsboatCache);
        return true;
    }

    // Newsboat's caches as large as the archives: each made by Newsboat
    // itself on the feeds of `server` (then served with one item each), its
    // items then replaced by as many as the archive has rows.
    bool prepareNewsboatCaches(TestHttpServer &server, const std::vector<qint64> &sizes)
    {
        if (!hasNewsboat())
            return true;
        serveFeeds(server, 1);
        for (qint64 rows : sizes) {
            QElapsedTimer timer;
            timer.start();
            const QString base = newsboatBase(rows);
            for (const QString &suffix : {QString(), QStringLiteral(".lock"), QStringLiteral("-journal")})
                QFile::remove(base + suffix);
            if (!runProcess(m_newsboat, newsboatArgs(base), m_env) || !fillNewsboatCache(base, m_feedUrls, rows))
                return false;
            out() << "# Newsboat-Cache mit " << rows << " Einträgen angelegt in "
                  << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s\n";
            out().flush();
        }
        return true;
    }

    // One configuration in alternating rounds; prints its line. Cold: a fresh
    // copy of the archive and of Newsboat's cache of the same size before each
    // round, so every headline is new to both. Warm: both have read the same
    // feeds once before.
    bool compare(int items, qint64 rows, bool warm)
    {
        const bool peer = hasNewsboat();
        if (warm) {
            if (!resetOurs(rows) || !ours(items, true))
                return false;
            if (peer && !(resetNewsboat(rows) && runNewsboat()))
                return false;
        }
        std::vector<qint64> oursNs, oursCpuNs, peerNs, peerCpuNs;
        std::vector<double> ratios, cpuRatios;
        for (int round = 0; round < m_runs; ++round) {
            if (!warm && !(resetOurs(rows) && (!peer || resetNewsboat(rows))))
                return false;
            std::optional<Run> mine, theirs;
            const bool newsboatFirst = round % 2 == 0;
            if (peer && newsboatFirst && !(theirs = runNewsboat()))
                return false;
            if (!(mine = ours(items, !warm)))
                return false;
            if (peer && !newsboatFirst && !(theirs = runNewsboat()))
                return false;
            oursNs.push_back(mine->wallNs);
            oursCpuNs.push_back(mine->cpuNs);
            if (peer) {
                peerNs.push_back(theirs->wallNs);
                peerCpuNs.push_back(theirs->cpuNs);
                ratios.push_back(double(mine->wallNs) / double(theirs->wallNs));
                cpuRatios.push_back(double(mine->cpuNs) / double(std::max<qint64>(1, theirs->cpuNs)));
            }
        }
        const QString what = QStringLiteral("refresh 6 x %1 items, %2, archive %3 rows")
                                 .arg(items)
                                 .arg(warm ? QStringLiteral("warm") : QStringLiteral("kalt"))
                                 .arg(rows);
        const QString mine = QStringLiteral("ours %1 (%2 CPU)")
                                 .arg(msText(ms(medianNs(oursNs))), msText(ms(medianNs(oursCpuNs))));
        if (!peer) {
            out() << what << ": " << mine << ", median of " << m_runs << "; newsboat fehlt\n";
        } else {
            // The CPU ratio beside it: Newsboat waits on the disk far more
            // often (dozens of syncs a cold run against our two), so its
            // wall time follows the disk's load; CPU time does not.
            const QString detail = mine
                                   + QStringLiteral(", newsboat %1 (%2 CPU), CPU %3x")
                                         .arg(msText(ms(medianNs(peerNs))), msText(ms(medianNs(peerCpuNs))),
                                              QString::number(median(cpuRatios), 'f', 2));
            out() << ratioLine(what, ratios, QStringLiteral("newsboat"), items >= 500 ? GoalRatio500 : GoalRatio50,
                               detail)
                  << '\n';
        }
        out().flush();
        return true;
    }

    // What starting kivo_refresh_once costs before it fetches anything, in
    // CPU time (user and system, as the kernel accounts it to the process, so
    // it does not depend on how long the process waited): once with only the
    // libraries loaded and the QCoreApplication built (--idle), once up to its
    // first request with an empty archive opened (--open: the SQL driver
    // plugin loaded, the refresh set up). Newsboat's own start (--version)
    // beside it. Then the ticker's check of its archive, which it runs once
    // when it starts and kivo_refresh_once leaves out, at each archive size.
    bool processStart(const std::vector<qint64> &sizes)
    {
        const QString work = m_folder + QStringLiteral("/start.sqlite");
        struct Mode
        {
            QString what;
            QStringList args;
            std::vector<qint64> wall, cpu;
            QByteArray output;
        };
        std::vector<Mode>
            modes{{QStringLiteral("process start of kivo_refresh_once, libraries and QCoreApplication"),
                   {QStringLiteral("--idle")},
                   {},
                   {},
                   {}},
                  {QStringLiteral("process start of kivo_refresh_once up to its first request, empty archive opened"),
                   {QStringLiteral("--open"), work},
                   {},
                   {},
                   {}}};
        std::vector<qint64> peerCpu;
        for (int round = 0; round < m_runs; ++round) {
            for (Mode &mode : modes) {
                if (!copyArchive(basePath(0), work))
                    return false;
                const auto run = runProcess(m_refreshOnce, mode.args, m_env, &mode.output);
                if (!run)
                    return false;
                mode.wall.push_back(run->wallNs);
                mode.cpu.push_back(run->cpuNs);
            }
            if (hasNewsboat()) {
                const auto run = runProcess(m_newsboat, {QStringLiteral("--version")}, m_env);
                if (!run)
                    return false;
                peerCpu.push_back(run->cpuNs);
            }
        }
        for (const Mode &mode : modes) {
            out() << mode.what << ": " << msText(ms(medianNs(mode.cpu))) << " CPU, " << msText(ms(medianNs(mode.wall)))
                  << " wall, " << mode.output.trimmed().split(' ').value(1) << " shared objects (median of " << m_runs
                  << ")\n";
        }
        if (!peerCpu.empty())
            out() << "process start of newsboat --version: " << msText(ms(medianNs(peerCpu))) << " CPU (median of "
                  << m_runs << ")\n";
        out().flush();
        for (qint64 rows : sizes) {
            std::vector<qint64> wall, cpu;
            for (int round = 0; round < m_runs; ++round) {
                const auto run = runProcess(m_refreshOnce, {QStringLiteral("--check"), basePath(rows)}, m_env);
                if (!run)
                    return false;
                wall.push_back(run->wallNs);
                cpu.push_back(run->cpuNs);
            }
            out() << "archive check at the ticker's start, once per program start and not per refresh, archive " << rows
                  << " rows: " << msText(ms(medianNs(cpu))) << " CPU, " << msText(ms(medianNs(wall)))
                  << " wall, process start included (median of " << m_runs << ")\n";
            out().flush();
        }
        return true;
    }

    // Instructions of one refresh into an empty archive (the refresh only,
    // not the process start).
    std::optional<qint64> callgrind()
    {
        const QString work = m_folder + QStringLiteral("/callgrind.sqlite");
        if (!copyArchive(basePath(0), work))
            return std::nullopt;
        return callgrindCount({QStringLiteral("--instr-atstart=no"), m_refreshOnce, m_hostPort, work});
    }

    // Instructions of the whole process start up to the first request, the
    // dynamic loader's work included; unlike its CPU time, this does not
    // depend on the load of the machine.
    std::optional<qint64> callgrindStart()
    {
        const QString work = m_folder + QStringLiteral("/callgrind.sqlite");
        if (!copyArchive(basePath(0), work))
            return std::nullopt;
        return callgrindCount({m_refreshOnce, QStringLiteral("--open"), work});
    }

private:
    // The instructions callgrind counted in a run of `args` (its options, then
    // the program and its arguments).
    std::optional<qint64> callgrindCount(const QStringList &args)
    {
        const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
        if (valgrind.isEmpty())
            return std::nullopt;
        const QString outFile = m_folder + QStringLiteral("/callgrind.out");
        QFile::remove(outFile);
        if (!runProcess(valgrind,
                        QStringList{QStringLiteral("--tool=callgrind"),
                                    QStringLiteral("--callgrind-out-file=") + outFile}
                            + args,
                        m_env, nullptr, CallgrindTimeoutMs))
            return std::nullopt;
        QFile file(outFile);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.startsWith("totals:"))
                return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
        }
        return std::nullopt;
    }

    QString basePath(qint64 rows) const { return m_folder + QStringLiteral("/base-%1.sqlite").arg(rows); }
    QString workPath() const { return m_folder + QStringLiteral("/work.sqlite"); }

    bool resetOurs(qint64 rows) { return copyArchive(basePath(rows), workPath()); }

    QStringList newsboatArgs(const QString &cache) const
    {
        return {QStringLiteral("-C"), m_newsboatDir + QStringLiteral("/config"),
                QStringLiteral("-u"), m_newsboatDir + QStringLiteral("/urls"),
                QStringLiteral("-c"), cache,
                QStringLiteral("-x"), QStringLiteral("reload")};
    }
    QString newsboatBase(qint64 rows) const { return m_newsboatDir + QStringLiteral("/base-%1.db").arg(rows); }

    bool resetNewsboat(qint64 rows)
    {
        return copyDatabase(newsboatBase(rows), m_newsboatCache, {QStringLiteral(".lock"), QStringLiteral("-journal")});
    }

    std::optional<Run> runNewsboat() { return runProcess(m_newsboat, m_newsboatArgs, m_env); }

    // One refresh into the work archive; checks that it listed every item and
    // archived all of them (expectNew) or none.
    std::optional<Run> ours(int items, bool expectNew)
    {
        QByteArray output;
        const auto run = runProcess(m_refreshOnce, {m_hostPort, workPath()}, m_env, &output);
        if (!run || !checkOutput(output, items, expectNew))
            return std::nullopt;
        return run;
    }

    static bool checkOutput(const QByteArray &output, int items, bool expectNew)
    {
        const QByteArray expected = "rows " + QByteArray::number(6 * items) + " archived "
                                    + QByteArray::number(expectNew ? 6 * items : 0);
        if (output.trimmed() == expected)
            return true;
        err() << "kivo_refresh_once: erwartet \"" << expected << "\", erhalten \"" << output.trimmed() << "\"\n";
        return false;
    }

    QString m_folder;
    int m_runs;
    QString m_refreshOnce;
    QString m_newsboat;
    QString m_newsboatDir;
    QString m_newsboatCache;
    QStringList m_feedUrls;
    QStringList m_newsboatArgs;
    QString m_hostPort;
    QProcessEnvironment m_env;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--serve") == 0) {
        // Only serve the six feeds, for profiling by hand.
        TestHttpServer server;
        serveFeeds(server, QByteArray(argv[2]).toInt(),
                   argc == 4 && qstrcmp(argv[3], "publisher") == 0 ? FeedShape::Publisher : FeedShape::Plain);
        out() << "PORT " << server.port() << Qt::endl;
        return app.exec();
    }
    if (argc == 4 && qstrcmp(argv[1], "--fill") == 0)
        return fillArchive(QString::fromLocal8Bit(argv[3]), QByteArray(argv[2]).toLongLong()) ? 0 : 1;
    const int runs = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 5;
    const qint64 largest = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1000000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::vector<qint64> sizes{0};
    for (qint64 size : {qint64(100000), qint64(1000000)})
        if (size <= largest)
            sizes.push_back(size);

    Bench bench(dir.path(), runs);
    if (!bench.prepareArchives(sizes))
        return 1;
    TestHttpServer server;
    if (!bench.setServer(server.hostPort()))
        return 1;
    if (!bench.hasNewsboat())
        out() << "# newsboat fehlt (apt-get install newsboat): keine Verhältnisse\n";
    if (!bench.prepareNewsboatCaches(server, sizes))
        return 1;

    bool ok = bench.processStart(sizes);
    for (int items : {50, 500}) {
        serveFeeds(server, items);
        for (bool warm : {false, true}) {
            for (qint64 rows : sizes)
                ok = bench.compare(items, rows, warm) && ok;
        }
    }
    if (const auto count = bench.callgrindStart())
        out() << "callgrind: process start of kivo_refresh_once up to its first request, empty archive opened: "
              << *count << " instructions\n";
    for (int items : {50, 500, 5000}) {
        serveFeeds(server, items);
        const auto count = bench.callgrind();
        const QString what = QStringLiteral("callgrind: one refresh 6 x %1 items into an empty archive").arg(items);
        if (!count)
            out() << "# callgrind: valgrind fehlt oder der Lauf schlug fehl\n";
        else if (items == 5000)
            out() << limitLine(what, *count / 1e9, GoalGigaInstructions5000, QStringLiteral("G instructions"), 2)
                  << " (" << *count << ")\n";
        else
            out() << what << ": " << *count << " instructions\n";
        out().flush();
    }
    serveFeeds(server, 5000, FeedShape::Publisher);
    if (const auto count = bench.callgrind())
        out() << limitLine(QStringLiteral(
                               "callgrind: one refresh 6 x 5000 items in the publishers' shape "
                               "(rdf:Seq, dates, authors, descriptions, content:encoded) into an empty archive"),
                           *count / 1e9, GoalGigaInstructionsPublisher5000, QStringLiteral("G instructions"), 2)
              << " (" << *count << ")\n";
    return ok ? 0 : 1;
}
