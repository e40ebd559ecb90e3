// The archive view and the search as a person uses them, in the ticker's real
// windows offscreen, at a large archive: the first screen after the archive
// button, the window's longest stall while the view opens, scrolls to its end
// and while two searches run, the time to a search's last hit, and the memory
// the view and the search add. The archive is filled once; each run is a
// process of its own (this program again, with `--run`), so that its memory
// stands alone. Prints the median and the worst run beside each goal; asserts
// nothing about time, but a run whose hit counts are wrong fails it.
//   kivo_bench_archivegrid [rows, default 1000000] [runs, default 5]
#include "archivegrid_bench.h"

#include "benchfill.h"
#include "childrun.h"
#include "figures.h"
#include "stallmeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

using namespace benchrun;
using namespace gridbench;

namespace {

qint64 worst(const std::vector<qint64> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median and the worst run of a time, each beside the goal.
void goalLines(const QString &what, const std::vector<qint64> &nanoseconds, double goalMs)
{
    const int runs = int(nanoseconds.size());
    out() << limitLine(QStringLiteral("%1 (median of %2)").arg(what).arg(runs), medianMs(nanoseconds), goalMs,
                       QStringLiteral("ms"))
          << '\n'
          << limitLine(QStringLiteral("%1 (worst of %2)").arg(what).arg(runs), worst(nanoseconds) / 1e6, goalMs,
                       QStringLiteral("ms"))
          << '\n';
}

void timeLine(const QString &what, const std::vector<qint64> &nanoseconds)
{
    out() << what << ": median " << QString::number(medianMs(nanoseconds), 'f', 1) << " ms, worst "
          << QString::number(worst(nanoseconds) / 1e6, 'f', 1) << " ms\n";
}

// Memory added from `before` to `after`, run by run, in MB (10^6 bytes)
// beside the goal and in MiB.
void memoryLines(const QString &what, const std::vector<qint64> &before, const std::vector<qint64> &after)
{
    std::vector<qint64> added;
    for (size_t run = 0; run < before.size() && run < after.size(); ++run)
        added.push_back(after[run] - before[run]);
    const int runs = int(added.size());
    for (const bool worstRun : {false, true}) {
        const qint64 bytes = worstRun ? worst(added) : median(added);
        out() << limitLine(QStringLiteral("%1 (%2 of %3)")
                               .arg(what, worstRun ? QStringLiteral("worst") : QStringLiteral("median"))
                               .arg(runs),
                           bytes / 1e6, MemoryGoalMB, QStringLiteral("MB"))
              << " = " << QString::number(bytes / 1048576.0, 'f', 1) << " MiB\n";
    }
    out() << "   from median " << QString::number(median(before) / 1048576.0, 'f', 1) << " MiB to median "
          << QString::number(median(after) / 1048576.0, 'f', 1) << " MiB\n";
}

// A figure that must be the same in every run.
qint64 same(const Figures &figures, const QString &key, bool *ok)
{
    const std::vector<qint64> values = figures.value(key);
    if (values.empty() || std::any_of(values.begin(), values.end(), [&](qint64 v) { return v != values.front(); })) {
        err() << "„" << key << "“ ist nicht in jedem Lauf gleich\n";
        *ok = false;
        return -1;
    }
    return values.front();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--run") == 0)
        return runOnce(argc, argv);

    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    if (rows < 1 || runs < 1) {
        err() << "Aufruf: kivo_bench_archivegrid [Zeilenzahl] [Läufe]\n";
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString filled = dir.filePath(QStringLiteral("archiv.sqlite"));
    QElapsedTimer clock;
    clock.start();
    if (!benchdata::fillArchive(filled, rows))
        return 1;
    out() << "archive of " << rows << " rows filled in " << QString::number(clock.elapsed() / 1000.0, 'f', 1)
          << " s, file " << QString::number(QFileInfo(filled).size() / 1048576.0, 'f', 1) << " MiB; " << runs
          << " runs, each in a process of its own with a copy of it" << Qt::endl;

    Figures f;
    for (int run = 0; run < runs; ++run) {
        if (!runChild({QStringLiteral("--run"), dir.path(), filled, QString::number(rows)}, 900, f,
                      QStringLiteral("Lauf")))
            return 1;
    }

    bool ok = true;
    const qint64 headlines = same(f, QStringLiteral("headlines"), &ok);
    const qint64 archived = same(f, QStringLiteral("sql.all"), &ok);
    const qint64 wordHits = same(f, QStringLiteral("word.hits"), &ok);
    const qint64 wordListed = same(f, QStringLiteral("word.headlinehits"), &ok);
    const qint64 wordSql = same(f, QStringLiteral("sql.word"), &ok);
    const qint64 everyHits = same(f, QStringLiteral("every.hits"), &ok);
    if (!ok)
        return 1;
    out() << "headline list: " << headlines << " rows from " << headlines / FeedItems << " loopback feeds, archived by the refresh too, so the "
          << "archive holds " << archived << " rows\n";
    out() << "one-word search \"" << SearchWord << "\": " << wordHits << " hits = " << wordListed
          << " in the headline list + " << wordHits - wordListed << " in the archive (SQL count " << wordSql
          << ") OK\n";
    out() << "search for every row (empty text): " << everyHits << " hits = " << headlines
          << " in the headline list + " << everyHits - headlines << " in the archive (SQL count " << archived
          << ") OK\n";

    out() << "1. archive view opened by its toolbar button, " << median(f.value(QStringLiteral("open.rows")))
          << " rows on its first screen\n";
    goalLines(QStringLiteral("first screen of the archive view"), f.value(QStringLiteral("open.screen")),
              FirstScreenGoalMs);
    timeLine(QStringLiteral("   until the whole order was read (loaded)"), f.value(QStringLiteral("open.loaded")));
    out() << "2. longest event-loop stall (gap of a 5 ms timer)\n";
    goalLines(QStringLiteral("opening the archive view"), f.value(QStringLiteral("open.stall")), StallGoalMs);
    goalLines(QStringLiteral("scrolling to its end"), f.value(QStringLiteral("scroll.stall")), StallGoalMs);
    timeLine(QStringLiteral("   until the last screen had its texts"), f.value(QStringLiteral("scroll.screen")));
    goalLines(QStringLiteral("one-word search"), f.value(QStringLiteral("word.stall")), StallGoalMs);
    goalLines(QStringLiteral("search for every row"), f.value(QStringLiteral("every.stall")), StallGoalMs);
    out() << "3. from the search button to the last hit (searchFinished)\n";
    goalLines(QStringLiteral("one-word search"), f.value(QStringLiteral("word.last")), LastHitGoalMs);
    goalLines(QStringLiteral("search for every row"), f.value(QStringLiteral("every.last")), LastHitGoalMs);
    out() << "4. memory added from the idle program (heap trimmed) to after opening the archive view, scrolling "
             "and both searches\n";
    memoryLines(QStringLiteral("resident set size"), f.value(QStringLiteral("mem.rss.before")),
                f.value(QStringLiteral("mem.rss.after")));
    memoryLines(QStringLiteral("proportional set size"), f.value(QStringLiteral("mem.pss.before")),
                f.value(QStringLiteral("mem.pss.after")));
    return 0;
}
