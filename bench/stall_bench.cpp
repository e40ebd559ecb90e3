// The window's longest stall under heavy input: the ticker's real windows
// offscreen, the feeds and pages on loopback. A 5 ms timer on the window's
// thread notes the largest gap between two of its ticks from just before an
// action until the action is complete; that gap is how long the window could
// not answer. Each input runs in a process of its own (this program again,
// with `--input`), so its memory peak and its start stand alone.
//   kivo_bench_stall [runs, at least 5]
#include "benchfill.h"
#include "childrun.h"
#include "figures.h"
#include "stallmeter.h"
#include "stall_inputs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

using namespace benchrun;
using namespace stallbench;

namespace {

// --- The driver.

// One input in a child process; its figures are added to `figures`.
bool startInput(const QStringList &args, int limitSeconds, Figures &figures)
{
    // runInput picks these up by position: the input's name, the folder, the run count and, for
    // the feed, the filled archive. An argument put in between shifts the ones after it.
    return runChild(QStringList{QStringLiteral("--input")} + args, limitSeconds, figures,
                    QStringLiteral("Lauf ") + args.join(QLatin1Char(' ')));
}

// Takes nanoseconds and gives milliseconds: a largest value of 12,500,000 becomes 12.5.
double maxMs(const std::vector<qint64> &nanoseconds)
{
    // For an empty list max_element returns end(), which must not be dereferenced, so a key
    // without figures gives 0.0 instead.
    return nanoseconds.empty() ? 0.0 : *std::max_element(nanoseconds.begin(), nanoseconds.end()) / 1e6;
}

// The median and the worst run, each beside the goal.
void stallLines(const QString &what, const std::vector<qint64> &nanoseconds)
{
    // Counts the figures that came back, not the runs asked for, so the label tells how many
    // values stand behind the median.
    const int runs = int(nanoseconds.size());
    out() << limitLine(QStringLiteral("%1, longest stall (median of %2)").arg(what).arg(runs), medianMs(nanoseconds),
                       StallGoalMs, QStringLiteral("ms"))
          << '\n'
          << limitLine(QStringLiteral("%1, longest stall (worst of %2)").arg(what).arg(runs), maxMs(nanoseconds),
                       StallGoalMs, QStringLiteral("ms"))
          << '\n';
}

// For durations that have no goal: the same median and worst value as above, in whole
// milliseconds.
void timeLine(const QString &what, const std::vector<qint64> &nanoseconds)
{
    out() << what << ": median " << QString::number(medianMs(nanoseconds), 'f', 0) << " ms, worst "
          << QString::number(maxMs(nanoseconds), 'f', 0) << " ms\n";
}

// For figures that a child prints once, such as sizes. A missing key gives 0, so the report goes
// on with a 0 in that line.
qint64 first(const Figures &figures, const QString &key)
{
    const std::vector<qint64> values = figures.value(key);
    return values.empty() ? 0 : values.front();
}

bool reportArticle(const QString &folder, int runs)
{
    Figures figures;
    // One child does all the runs, so the 1800 seconds bound them together. The lines are printed
    // after it has succeeded; a failed child leaves no partial report.
    if (!startInput({QStringLiteral("article"), folder, QString::number(runs)}, 1800, figures))
        return false;
    out() << "1. article page of "
          << QString::number(first(figures, QStringLiteral("article.bytes")) / 1048576.0, 'f', 1) << " MiB, "
          << first(figures, QStringLiteral("article.lines"))
          << " lines of addresses to rewrite, opened with \"Nur Newstext anzeigen\"\n";
    stallLines(QStringLiteral("opening the article"), figures.value(QStringLiteral("article.stall")));
    timeLine(QStringLiteral("  until the cut page went to the browser"),
             figures.value(QStringLiteral("article.handed")));
    timeLine(QStringLiteral("  until the browser finished loading it"), figures.value(QStringLiteral("article.shown")));
    // The child reports this once, in KiB, after its last run, so the peak covers its start, the
    // refresh and all openings. 204,800 KiB is printed as 200 MiB.
    out() << "  resident memory peak (VmHWM) after the article: "
          << QString::number(first(figures, QStringLiteral("article.vmhwm")) / 1024.0, 'f', 0) << " MiB\n";
    return true;
}

bool reportFeed(const QString &folder, int runs)
{
    // The archive of 1,000,000 rows is filled once and copied for every run.
    const QString filled = folder + QStringLiteral("/archiv-1000000.sqlite");
    QElapsedTimer clock;
    clock.start();
    // The filled archive lies beside the "feed" subfolder, which the child empties before each
    // pass, so it lasts for all of them. If the feed is named twice on the command line, the
    // second report finds the file and prints a fill time near zero.
    if (!QFileInfo::exists(filled) && !benchdata::fillArchive(filled, MillionRows))
        return false;
    out() << "(archive of " << MillionRows << " rows filled in " << QString::number(clock.elapsed() / 1000.0, 'f', 1)
          << " s)\n";
    Figures figures;
    if (!startInput({QStringLiteral("feed"), folder, QString::number(runs), filled}, 3600, figures))
        return false;
    out() << "2. feed of " << HugeFeedItems << " items ("
          << QString::number(first(figures, QStringLiteral("feed.bytes")) / 1048576.0, 'f', 1)
          << " MiB) on the Heise newsticker, five small feeds\n";
    for (const QString &archive : {QStringLiteral("empty"), QStringLiteral("million")}) {
        const QString where = archive == QLatin1String("empty") ? QStringLiteral("empty archive")
                                                                : QStringLiteral("archive of 1,000,000 rows");
        stallLines(QStringLiteral("showing the window, opening the %1").arg(where),
                   figures.value(QStringLiteral("feed.%1.show").arg(archive)));
        for (const QString &which : {QStringLiteral("first"), QStringLiteral("second")}) {
            // These keys have to match the ones runFeed prints: the filled archive and the second
            // refresh give "feed.million.second.", to which "stall", "listed" or "finished" is
            // added.
            const QString key = QStringLiteral("feed.%1.%2.").arg(archive, which);
            const QString what = QStringLiteral("%1 refresh, %2").arg(which, where);
            stallLines(what, figures.value(key + QStringLiteral("stall")));
            timeLine(QStringLiteral("  %1: until listed").arg(what), figures.value(key + QStringLiteral("listed")));
            timeLine(QStringLiteral("  %1: until refreshFinished").arg(what),
                     figures.value(key + QStringLiteral("finished")));
        }
    }
    return true;
}

bool reportKeys(const QString &folder, int runs)
{
    Figures figures;
    if (!startInput({QStringLiteral("keys"), folder, QString::number(runs)}, 900, figures))
        return false;
    out() << "3. " << KeyPresses << " Down-arrow presses over a list with a title of "
          << QString::number(first(figures, QStringLiteral("keys.titlebytes")) / 1e6, 'f', 1) << " MB (listed as "
          << first(figures, QStringLiteral("keys.listedchars")) << " characters)\n";
    stallLines(QStringLiteral("%1 Down-arrow presses with repaint").arg(KeyPresses),
               figures.value(QStringLiteral("keys.stall")));
    return true;
}

// A fresh process per start: the window's creation is the program's start.
bool reportSettings(const QString &folder, int runs)
{
    int keys = 0;
    // Built once, since the same bytes serve every run. The settings input starts no server, so
    // the address just fills the host keys.
    const QByteArray hugeIni = hugeSettings(QStringLiteral("127.0.0.1:9"), &keys);
    Figures plain, huge;
    for (int run = 0; run < runs; ++run) {
        // The two files take turns within a run, so a slow change in the machine's load touches
        // both sets of figures alike.
        for (const bool big : {false, true}) {
            const QString home = folder + (big ? QStringLiteral("/settings-big") : QStringLiteral("/settings-plain"));
            QDir().mkpath(home + QStringLiteral("/data"));
            // Opening with WriteOnly empties an existing file, so each start reads the same bytes,
            // whatever the previous process left there.
            QFile ini(home + QStringLiteral("/data/setup.ini"));
            if (!ini.open(QIODevice::WriteOnly)
                || !ini.write(big ? hugeIni : QByteArray("[SETUP]\nautoupdate=1\nownhp=0\nintervall=7\n"))
                || !ini.flush())
                return false;
            ini.close();
            // No run count is passed, so runInput takes 1. Each child adds one value per key, and
            // after the loop both sets hold one per run.
            if (!startInput({QStringLiteral("settings"), home}, 120, big ? huge : plain))
                return false;
        }
    }
    // The key count covers the numbered filler keys, not the few fixed settings and hosts around
    // them.
    out() << "4. settings file of " << hugeIni.size() << " bytes, " << keys
          << " keys in two sections, intervall=7 last in SETUP (read as 7)\n";
    stallLines(QStringLiteral("reading it as the start does"), huge.value(QStringLiteral("settings.read")));
    timeLine(QStringLiteral("  the same with a settings file of 3 keys"), plain.value(QStringLiteral("settings.read")));
    // Before the event loop runs, and mostly the embedded browser coming up:
    // the start-up benchmark keeps the goal for that.
    timeLine(QStringLiteral("  then creating the windows, with the large file"),
             huge.value(QStringLiteral("settings.create")));
    timeLine(QStringLiteral("  then creating the windows, with the file of 3 keys"),
             plain.value(QStringLiteral("settings.create")));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // This has to come before the QCoreApplication below, because runInput builds its own
    // QApplication and a process may hold one application object at a time. More than three
    // arguments also guarantees the name and folder that runInput reads unchecked.
    if (argc > 3 && qstrcmp(argv[1], "--input") == 0)
        return runInput(argc, argv);

    QCoreApplication app(argc, argv);
    // toInt() gives 0 for text that is no number, and max() lifts that to 5: "3" and "x" both mean
    // 5 runs, "12" means 12. Input names are read from the second argument on.
    const int runs = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 5;
    QStringList inputs;
    for (int i = 2; i < argc; ++i)
        inputs << QString::fromLocal8Bit(argv[i]);
    const QStringList known{QStringLiteral("article"), QStringLiteral("feed"), QStringLiteral("keys"),
                            QStringLiteral("settings")};
    // All names are checked before the first input starts, so a typing error at the end does not
    // cost the long runs before it.
    for (const QString &input : inputs) {
        if (!known.contains(input)) {
            err() << "Aufruf: kivo_bench_stall [Läufe ab 5] [" << known.join(QLatin1Char('|')) << " ...]\n";
            return 2;
        }
    }
    if (inputs.isEmpty())
        inputs = known;
    // The inputs share this folder, each with subfolders of its own. It is removed when main
    // returns, after the last child has ended.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    bool ok = true;
    for (const QString &input : inputs) {
        // The report is called on the left of &&, so it runs even when an earlier one failed. With
        // the operands swapped, one failure would skip the remaining inputs.
        if (input == QLatin1String("article"))
            ok = reportArticle(dir.path(), runs) && ok;
        else if (input == QLatin1String("feed"))
            ok = reportFeed(dir.path(), runs) && ok;
        else if (input == QLatin1String("keys"))
            ok = reportKeys(dir.path(), runs) && ok;
        else
            ok = reportSettings(dir.path(), runs) && ok;
        // Shows the finished input's lines before the next one starts, which may take up to an
        // hour.
        out().flush();
    }
    return ok ? 0 : 1;
}
