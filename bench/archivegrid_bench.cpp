// Times the archive grid on a large archive: loading every row, searching
// the titles for two terms and for none, and the memory the rows take.
// Prints medians; asserts nothing about time.
//   kivo_bench_archivegrid [rows] [runs]
#include "models/archivegrid.h"
#include "archive/archivestore.h"
#include "benchdata.h"
#include "benchfill.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace kivo;
using namespace benchdata;

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// CPU time of this thread; on a busy machine the wall clock counts the waits too.
qint64 cpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Times `runs` calls of `work`.
struct Timings
{
    std::vector<qint64> wall, cpu;

    template<typename Work>
    void measure(int runs, Work work)
    {
        QElapsedTimer timer;
        for (int run = 0; run < runs; ++run) {
            const qint64 cpuStart = cpuNanoseconds();
            timer.start();
            work();
            wall.push_back(timer.nsecsElapsed());
            cpu.push_back(cpuNanoseconds() - cpuStart);
        }
    }

    // "median 1.23 ms (min 1.10, max 2.10; CPU median 1.20) over 7 runs"
    QString figures()
    {
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        const auto ms = [](double ns) { return QString::number(ns / 1e6, 'f', 1); };
        return QStringLiteral("median %1 ms (min %2, max %3; CPU median %4) over %5 runs")
            .arg(ms(wall[wall.size() / 2]), ms(wall.front()), ms(wall.back()), ms(cpu[cpu.size() / 2]))
            .arg(wall.size());
    }

    // "612.3 ms (goal < 1000 ms) OK", by the median wall time.
    QString verdict(double limitMs)
    {
        std::sort(wall.begin(), wall.end());
        const double median = wall[wall.size() / 2] / 1e6;
        return QStringLiteral("%1 ms (goal < %2 ms) %3")
            .arg(QString::number(median, 'f', 1), QString::number(limitMs),
                 median < limitMs ? QStringLiteral("OK") : QStringLiteral("MISSED"));
    }
};

QString mib(double bytes)
{
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MiB");
}

// Resident set size from /proc/self/statm.
qint64 residentBytes()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The highest resident set size so far (VmHWM), from /proc/self/status.
qint64 peakResidentBytes()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// Anonymous memory in transparent huge pages (AnonHugePages of /proc/self/smaps_rollup).
qint64 hugePageBytes()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("AnonHugePages:"))
            return line.mid(14).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const int runs = argc > 2 ? std::max(5, QByteArray(argv[2]).toInt()) : 7;
    if (rows < 1) {
        err() << "Aufruf: kivo_bench_archivegrid [Zeilenzahl] [Läufe ab 5]\n";
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("archiv.sqlite"));
    ArchiveSettings settings;
    settings.dataSource = path;
    ArchiveStore store;
    store.setSettings(settings);
    QString error;
    if (!store.open(&error)) { // creates the schema
        err() << error << '\n';
        return 1;
    }
    store.close();

    QElapsedTimer timer;
    timer.start();
    if (!fillRows(path, rows))
        return 1;
    out() << "build " << rows << " rows: " << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s, file "
          << mib(QFileInfo(path).size()) << Qt::endl;

    if (!store.open(&error)) {
        err() << error << '\n';
        return 1;
    }
    ArchiveGridModel model;

    // Memory: the first load into an empty model. The heap first gives back
    // what filling the archive left free, so that it is not counted as reused.
    malloc_trim(0);
    {
        // Restarts the peak (VmHWM) from the present size.
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (clearRefs.open(QIODevice::WriteOnly))
            clearRefs.write("5");
    }
    const qint64 residentBefore = residentBytes();
    const qint64 peakBefore = peakResidentBytes();
    timer.restart();
    const qint64 cpuBefore = cpuNanoseconds();
    if (!model.load(store, &error)) {
        err() << "Laden fehlgeschlagen: " << error << '\n';
        return 1;
    }
    const qint64 firstWall = timer.nsecsElapsed();
    const qint64 firstCpu = cpuNanoseconds() - cpuBefore;
    const qint64 residentAfter = residentBytes();
    const qint64 hugeAfter = hugePageBytes();
    const qint64 peakAfter = peakResidentBytes();
    if (model.RowCount() != rows + 1) {
        err() << "unerwartet " << model.RowCount() - 1 << " Zeilen\n";
        return 1;
    }

    out() << "first load " << rows << " rows (into fresh memory): " << QString::number(firstWall / 1e6, 'f', 1)
          << " ms (CPU " << QString::number(firstCpu / 1e6, 'f', 1) << ")" << Qt::endl;

    // Reloads refill the memory of the load before.
    bool ok = true;
    Timings load;
    load.measure(runs, [&] { ok = model.load(store, &error) && ok && model.RowCount() == rows + 1; });
    if (!ok) {
        err() << "Laden fehlgeschlagen: " << error << '\n';
        return 1;
    }
    out() << "reload " << rows << " rows: " << load.figures() << Qt::endl;

    // The store alone, rows handed to a sink that keeps nothing: SQLite's share.
    struct CountingSink : ArchiveStore::RowSink
    {
        qint64 rows = 0;
        void row(const ArchiveStore::RawRow &) override { ++rows; }
    } sink;
    Timings read;
    read.measure(runs, [&] {
        sink.rows = 0;
        ok = store.readAllRows(sink, &error) && ok && sink.rows == rows;
    });
    if (!ok) {
        err() << "Lesen fehlgeschlagen: " << error << '\n';
        return 1;
    }
    out() << "ArchiveStore::readAllRows alone: " << read.figures() << Qt::endl;

    const QList<QByteArray> two{QByteArrayLiteral("microsoft"), QByteArrayLiteral("patchday")};
    qsizetype hits = 0;
    Timings search;
    search.measure(runs, [&] { hits = model.matchingRows(two).size(); });
    out() << "matchingRows \"microsoft\" \"patchday\" (" << hits << " hits): " << search.figures() << Qt::endl;

    // The worst case: a term in nearly every title.
    const QList<QByteArray> common{QByteArrayLiteral("e")};
    Timings often;
    often.measure(runs, [&] { hits = model.matchingRows(common).size(); });
    out() << "matchingRows \"e\" (" << hits << " hits): " << often.figures() << Qt::endl;

    Timings every;
    every.measure(runs, [&] { hits = model.matchingRows({}).size(); });
    out() << "matchingRows no terms (" << hits << " rows): " << every.figures() << Qt::endl;

    // What a search over the archive costs the window: reload, then search.
    Timings both;
    both.measure(runs, [&] {
        model.load(store, &error);
        hits = model.matchingRows(two).size();
    });
    out() << "load + matchingRows two terms: " << both.figures() << Qt::endl;

    out() << "memory: resident set growth at the first load " << mib(residentAfter - residentBefore)
          << ", peak growth " << mib(std::max<qint64>(0, peakAfter - peakBefore)) << ", after "
          << runs * 2 + 1 << " loads " << mib(residentBytes() - residentBefore) << Qt::endl;
    out() << "memory: in transparent huge pages after the first load " << mib(hugeAfter) << Qt::endl;
    // The figures the ticker is held to.
    out() << "goal: opening the archive view (reload " << rows << " rows): " << load.verdict(1000) << Qt::endl;
    out() << "goal: search over both lists (reload + two terms): " << both.verdict(1000) << Qt::endl;
    const double gridMiB = (residentAfter - residentBefore) / 1048576.0;
    out() << "goal: grid memory (resident growth at the first load): " << QString::number(gridMiB, 'f', 0)
          << " MiB (goal < 250 MB) " << (gridMiB * 1.048576 < 250 ? "OK" : "MISSED") << Qt::endl;
    out() << "memory: model's own count " << mib(model.bytesHeld()) << " ("
          << QString::number(double(model.bytesHeld()) / double(rows), 'f', 0) << " bytes per row)" << Qt::endl;
    return 0;
}
