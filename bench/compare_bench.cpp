// The refresh side by side with Newsboat, each as a whole process: the same
// six feeds from one loopback server, 50 and then 500 items per feed. Ours is
// kivo_refresh_once (fetch, read, list, archive) with an archive of 0, 100,000
// and 1,000,000 rows; Newsboat runs `newsboat -x reload` with its own config,
// URL file and cache in a temporary folder. Also counts the instructions of
// one refresh under callgrind when valgrind is installed.
//   kivo_bench_compare [runs, at least 5] [largest archive]
//   kivo_bench_compare --serve <items>     (only serves the feeds)
//   kivo_bench_compare --fill <rows> <file> (only makes an archive)
#include "benchfeeds.h"
#include "benchfill.h"
#include "figures.h"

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

using namespace kivo;
using namespace benchdata;

namespace {

constexpr int RunTimeoutMs = 60000;

QProcessEnvironment cleanEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

// Runs a program to its end and returns its wall time in nanoseconds; nothing
// when it failed or ran past the limit (it is killed then).
std::optional<qint64> timeProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                                  QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(RunTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        err() << program << ": abgebrochen nach " << RunTimeoutMs / 1000 << " s\n";
        return std::nullopt;
    }
    const qint64 elapsed = timer.nsecsElapsed();
    const QByteArray text = process.readAll();
    if (output)
        *output = text;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        err() << program << " " << args.join(QLatin1Char(' ')) << ": Fehler " << process.exitCode() << "\n"
              << QString::fromLocal8Bit(text.right(2000)) << '\n';
        return std::nullopt;
    }
    return elapsed;
}

bool copyArchive(const QString &from, const QString &to)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(to + suffix);
    return QFile::copy(from, to);
}

class Bench
{
public:
    Bench(const QString &folder, int runs) : m_folder(folder), m_runs(runs)
    {
        m_refreshOnce = QCoreApplication::applicationDirPath() + QStringLiteral("/kivo_refresh_once");
        m_newsboat = QStandardPaths::findExecutable(QStringLiteral("newsboat"));
        m_env = cleanEnvironment(folder);
    }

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

    // Newsboat, cold (no cache) and warm (cache of the previous run).
    std::optional<double> newsboat(bool warm)
    {
        if (m_newsboat.isEmpty())
            return std::nullopt;
        const QString dir = m_folder + QStringLiteral("/newsboat");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        QFile config(dir + QStringLiteral("/config"));
        QFile urls(dir + QStringLiteral("/urls"));
        if (!config.open(QIODevice::WriteOnly) || !urls.open(QIODevice::WriteOnly))
            return std::nullopt;
        // Newsboat as it comes: an empty config of its own (one reload thread).
        // With six threads its runs on loopback were no faster here.
        for (NewsSource source : allNewsSources())
            urls.write("http://" + m_hostPort.toLatin1() + sourceInfo(source).path.toLatin1() + '\n');
        config.close();
        urls.close();
        const QString cache = dir + QStringLiteral("/cache.db");
        const QStringList args{QStringLiteral("-C"), config.fileName(), QStringLiteral("-u"), urls.fileName(),
                               QStringLiteral("-c"), cache, QStringLiteral("-x"), QStringLiteral("reload")};
        if (warm && !timeProcess(m_newsboat, args, m_env))
            return std::nullopt;
        std::vector<qint64> times;
        for (int run = 0; run < m_runs; ++run) {
            if (!warm) {
                for (const QString &suffix : {QString(), QStringLiteral(".lock"), QStringLiteral("-journal")})
                    QFile::remove(cache + suffix);
            }
            const auto t = timeProcess(m_newsboat, args, m_env);
            if (!t)
                return std::nullopt;
            times.push_back(*t);
        }
        return medianMs(times);
    }

    // Ours: cold = every headline new to the archive, warm = all known.
    std::optional<double> ours(qint64 rows, bool warm, int items)
    {
        const QString work = m_folder + QStringLiteral("/work.sqlite");
        std::vector<qint64> times;
        if (warm && !(copyArchive(basePath(rows), work) && run(work, items, true)))
            return std::nullopt;
        for (int r = 0; r < m_runs; ++r) {
            if (!warm && !copyArchive(basePath(rows), work))
                return std::nullopt;
            QByteArray output;
            const auto t = timeProcess(m_refreshOnce, {m_hostPort, work}, m_env, &output);
            if (!t || !checkOutput(output, items, !warm))
                return std::nullopt;
            times.push_back(*t);
        }
        return medianMs(times);
    }

    // Instructions of one refresh (the refresh only, not the process start).
    std::optional<qint64> callgrind()
    {
        const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
        if (valgrind.isEmpty())
            return std::nullopt;
        const QString work = m_folder + QStringLiteral("/callgrind.sqlite");
        const QString outFile = m_folder + QStringLiteral("/callgrind.out");
        if (!copyArchive(basePath(0), work))
            return std::nullopt;
        QFile::remove(outFile);
        if (!timeProcess(valgrind,
                         {QStringLiteral("--tool=callgrind"), QStringLiteral("--instr-atstart=no"),
                          QStringLiteral("--callgrind-out-file=") + outFile, m_refreshOnce, m_hostPort, work},
                         m_env))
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

    void setHostPort(const QString &hostPort) { m_hostPort = hostPort; }

private:
    QString basePath(qint64 rows) const { return m_folder + QStringLiteral("/base-%1.sqlite").arg(rows); }

    bool run(const QString &work, int items, bool expectNew)
    {
        QByteArray output;
        return timeProcess(m_refreshOnce, {m_hostPort, work}, m_env, &output)
            && checkOutput(output, items, expectNew);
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
    QString m_hostPort;
    QProcessEnvironment m_env;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--serve") == 0) {
        // Only serve the six feeds, for profiling by hand.
        TestHttpServer server;
        serveFeeds(server, QByteArray(argv[2]).toInt());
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
    bench.setHostPort(server.hostPort());
    if (QStandardPaths::findExecutable(QStringLiteral("newsboat")).isEmpty())
        out() << "# newsboat fehlt (apt-get install newsboat): keine Verhältnisse\n";

    bool ok = true;
    for (int items : {50, 500}) {
        serveFeeds(server, items);
        for (bool warm : {false, true}) {
            const auto peer = bench.newsboat(warm);
            const QString state = warm ? QStringLiteral("warm") : QStringLiteral("kalt");
            if (peer)
                out() << "newsboat -x reload, 6 x " << items << " items, " << state << ": "
                      << QString::number(*peer, 'f', 1) << " ms (Median aus " << runs << ")\n";
            for (qint64 rows : sizes) {
                const auto mine = bench.ours(rows, warm, items);
                if (!mine) {
                    ok = false;
                    continue;
                }
                const QString what = QStringLiteral("refresh 6 x %1 items, %2, archive %3 rows")
                                         .arg(items).arg(state).arg(rows);
                out() << goalLine(what, *mine, peer, 0.25) << '\n';
                out().flush();
            }
        }
    }
    for (int items : {50, 500}) {
        serveFeeds(server, items);
        const auto count = bench.callgrind();
        if (count)
            out() << "callgrind: one refresh 6 x " << items << " items into an empty archive: " << *count
                  << " instructions\n";
        else
            out() << "# callgrind: valgrind fehlt oder der Lauf schlug fehl\n";
        out().flush();
    }
    return ok ? 0 : 1;
}
