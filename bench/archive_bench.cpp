// Times the archive at 10,000, 100,000 and 1,000,000 rows: one refresh of 300
// headlines (half of them known), marking a headline read, and listing every
// row. Then the refresh and the read mark at the largest size on a PostgreSQL
// server on loopback, beside the file's figures, and importing an archive
// file of 100,000 rows into an empty archive on the server (all skipped with
// the reason when the server or Qt's driver is missing). Prints medians;
// asserts nothing about time.
//   kivo_bench_archive [largest size] [runs]
#include "archive/archiveimport.h"
#include "archive/archivestore.h"
#include "benchdata.h"
#include "benchfill.h"
#include "benchserver.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace kivo;
using namespace benchdata;

namespace {

// "median 1.23 ms (mean 1.40, max 2.10) over 7 runs"
QString figures(std::vector<qint64> nanoseconds, int precision)
{
    // The vector arrives by value, so sorting leaves the caller's run order alone. After sorting,
    // index size / 2 is the median and back() the maximum: with 7 runs the fourth smallest, with
    // an even count the upper of the two middle values. An empty vector is not allowed, since both
    // accesses need an element.
    std::sort(nanoseconds.begin(), nanoseconds.end());
    double sum = 0;
    for (qint64 ns : nanoseconds)
        sum += ns;
    const auto ms = [precision](double ns) { return QString::number(ns / 1e6, 'f', precision); };
    return QStringLiteral("median %1 ms (mean %2, max %3) over %4 runs")
        .arg(ms(nanoseconds[nanoseconds.size() / 2]), ms(sum / nanoseconds.size()), ms(nanoseconds.back()))
        .arg(nanoseconds.size());
}

// Picks the same element as figures(), but as a number in milliseconds, so that a goal line
// compares the very median printed above it.
double medianOf(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds[nanoseconds.size() / 2] / 1e6;
}

// One buffered stream shared by all functions. Callers flush after each block of figures, so a
// finished result shows before the next long step starts. Error messages go through temporary
// streams instead, which flush when they are destroyed.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The headlines of one refresh: 150 titles already archived, 150 new ones, mixed.
struct Refresh
{
    QStringList titles, links;
};

// Draws the known headlines from numbers 1 to rows and takes the new ones from *nextNew, which
// moves on by 150 per call, so no new headline comes twice in a measurement. Known ones are drawn
// independently and may repeat within one refresh.
Refresh nextRefresh(QRandomGenerator &random, qint64 rows, qint64 *nextNew)
{
    std::vector<qint64> numbers;
    for (int k = 0; k < 150; ++k) {
        // bounded() excludes its upper limit: for 10,000 rows it yields 0 to 9,999, and the added
        // 1 makes that 1 to 10,000.
        numbers.push_back(1 + qint64(random.bounded(quint64(rows))));
        numbers.push_back((*nextNew)++);
    }
    std::shuffle(numbers.begin(), numbers.end(), random);
    Refresh refresh;
    for (qint64 n : numbers) {
        refresh.titles << title(n);
        refresh.links << link(n);
    }
    return refresh;
}

constexpr double FileRefreshGoalMs = 20;
constexpr double ServerRefreshGoalMs = 30;
constexpr qint64 ImportRows = 100000;
constexpr double ImportGoalMs = 10000;

// The file's median refresh at the largest size, for the server's line.
double fileRefreshMs = -1;
// The file's median read mark in ms, likewise for the server's line. measure() overwrites both
// figures at every size, so the last size measured is the one that stays.
double fileMarkMs = -1;

// Builds an archive file of the given size and times refreshes, read marks and, with withList,
// full listings on it. The steps build on each other: the refreshes leave 150 more rows per run,
// which the later steps then work on. False means an operation failed or gave a wrong count, never
// that it was slow.
bool measure(const QString &folder, qint64 rows, int runs, bool withList)
{
    const QString path = folder + QStringLiteral("/archiv-%1.sqlite").arg(rows);
    ArchiveSettings settings;
    settings.dataSource = path;
    ArchiveStore store;
    store.setSettings(settings);
    QString error;
    if (!store.open(&error)) { // creates the schema
        QTextStream(stderr) << error << '\n';
        return false;
    }
    // The store is only needed for the schema here; fillArchive() then works on the file by its
    // path, and the store is opened again for the measurement.
    store.close();

    QElapsedTimer timer;
    timer.start();
    if (!fillArchive(path, rows))
        return false;
    out() << "build " << rows << " rows: " << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s, "
          << QString::number(QFileInfo(path).size() / 1048576.0, 'f', 0) << " MiB\n";
    out().flush();

    if (!store.open(&error)) {
        QTextStream(stderr) << error << '\n';
        return false;
    }
    // A fixed seed repeats the same draws in every program run. measureServer() starts from the
    // same seed, so with equal rows and runs the server gets the same headlines as the file.
    QRandomGenerator random(4711);
    qint64 nextNew = rows + 1;

    std::vector<qint64> refresh;
    for (int run = 0; run < runs; ++run) {
        // Titles and links are built before the clock restarts, so that only the store's work is
        // timed.
        const auto [titles, links] = nextRefresh(random, rows, &nextNew);
        int inserted = 0;
        timer.restart();
        store.beginBatch();
        // The index k % 6 deals the type letters out in turn, 50 headlines of each among the 300.
        for (int k = 0; k < titles.size(); ++k)
            inserted += store.ArchiveHeadline(QLatin1Char(TypeLetters[k % 6]), titles[k], links[k]);
        store.endBatch();
        refresh.push_back(timer.nsecsElapsed());
        // Exactly the new half must have been inserted. Another count would mean that known
        // headlines were stored again or new ones lost, and the time would belong to different
        // work.
        if (inserted != 150) {
            QTextStream(stderr) << "unerwartet " << inserted << " neue Zeilen\n";
            return false;
        }
    }
    out() << "archive refresh 300 (150 new) @" << rows << " rows: " << figures(refresh, 2) << '\n';
    fileRefreshMs = medianOf(refresh);
    if (rows >= 1000000) {
        const double median = fileRefreshMs;
        // The text spells out 20 ms while the verdict uses FileRefreshGoalMs; a new goal has to be
        // entered in both places.
        out() << "goal: archiving one refresh of 300 (150 new) @" << rows
              << " rows: " << QString::number(median, 'f', 1) << " ms (goal < 20 ms) "
              << (median < FileRefreshGoalMs ? "OK" : "MISSED") << '\n';
    }
    out().flush();

    // Marking one headline read: look it up, then set the flag.
    std::vector<qint64> mark;
    // At least 21 marks, even with the default 7 runs; the median is then the 11th smallest.
    for (int run = 0; run < std::max(runs, 21); ++run) {
        const QString t = title(1 + qint64(random.bounded(quint64(rows))));
        timer.restart();
        ArchiveStore::ReadState state;
        // The order matters: markRead() needs the NEWSID that readState() filled in, and a title
        // that was not found stops the chain before it. Titles come from the numbers 1 to rows, so
        // each is expected to be there.
        const bool ok = store.readState(t, &state, &error) && state.found && store.markRead(state.NEWSID, &error);
        mark.push_back(timer.nsecsElapsed());
        if (!ok) {
            QTextStream(stderr) << "Lesemarke fehlgeschlagen: " << error << '\n';
            return false;
        }
    }
    out() << "mark read (readState + markRead) @" << rows << " rows: " << figures(mark, 3) << '\n';
    fileMarkMs = medianOf(mark);
    out().flush();

    if (withList) {
        std::vector<qint64> list;
        qint64 delivered = 0;
        // Half the runs, but at least 5: 7 runs give 5 listings, 20 give 10.
        for (int run = 0; run < std::max(5, runs / 2); ++run) {
            // Reset per run, so the line below reports the rows of one listing instead of the sum
            // over all.
            delivered = 0;
            qint64 characters = 0;
            timer.restart();
            const bool ok = store.listAll(
                [&](const ArchiveRow &row) {
                    ++delivered;
                    // Adding up the lengths uses each delivered title, and a total of 0 also
                    // exposes a listing that succeeded without delivering anything.
                    characters += row.MELDUNG.size();
                },
                &error);
            list.push_back(timer.nsecsElapsed());
            if (!ok || characters == 0) {
                QTextStream(stderr) << "Liste fehlgeschlagen: " << error << '\n';
                return false;
            }
        }
        out() << "listAll " << delivered << " rows: " << figures(list, 0) << '\n';
        out().flush();
    }
    return true;
}

// Imports a file of ImportRows headlines into a new, empty database on the
// server per run, as `KivoVorlix --import-archive` does.
bool measureImport(PgTestServer &server, const QString &folder, int runs)
{
    // The source file is filled once, outside the clock, and read again by every run. Its name
    // differs from those measure() uses in the same folder.
    const QString file = folder + QStringLiteral("/import-%1.sqlite").arg(ImportRows);
    if (!fillArchive(file, ImportRows))
        return false;
    std::vector<qint64> import;
    for (int run = 0; run < runs; ++run) {
        // Each run gets a database of its own, import1, import2 and so on, so that no import meets
        // the rows of the one before.
        const QString database = QStringLiteral("import%1").arg(run + 1);
        QString error;
        if (!server.createDatabase(database, &error)) {
            QTextStream(stderr) << "Datenbank nicht angelegt: " << error << '\n';
            return false;
        }
        const ArchiveSettings settings = serverSettings(server, database);
        QElapsedTimer timer;
        timer.start();
        const ArchiveImport result = importArchive(file, settings);
        import.push_back(timer.nsecsElapsed());
        // Connects only after the time was taken. The count on the server is checked beside the
        // import's own figures, so a wrong report by importArchive() does not pass.
        ServerConnection check(settings);
        const qint64 stored = check.number(QStringLiteral("select count(*) from MELDUNGEN"));
        if (!result.ok || result.copied != ImportRows || result.skipped != 0 || stored != ImportRows) {
            QTextStream(stderr) << "Import: " << result.copied << " kopiert, " << result.skipped << " übersprungen, "
                                << stored << " auf dem Server " << result.error << '\n';
            return false;
        }
    }
    const double median = medianOf(import);
    out() << "server: import of a file of " << ImportRows
          << " rows into an empty archive (importArchive): " << figures(import, 0) << '\n';
    // Median and goal are kept in ms and divided by 1000 for display: 10000 becomes 10 s.
    out() << "goal: import of " << ImportRows
          << " rows into the server (loopback): " << QString::number(median / 1000, 'f', 2) << " s (goal < "
          << ImportGoalMs / 1000 << " s) " << (median < ImportGoalMs ? "OK" : "MISSED") << '\n';
    out().flush();
    return true;
}

// The same refresh and read mark on the archive on a PostgreSQL server on
// loopback, its schema made by ArchiveStore and its rows filled on the server.
bool measureServer(const QString &folder, qint64 rows, int runs)
{
    QString why;
    // Declared before the connection and the store below, so it is destroyed after them and the
    // server object outlives its users.
    const std::unique_ptr<PgTestServer> server = startServer(&why);
    if (!server) {
        out() << "server figures skipped: " << why << '\n';
        out().flush();
        // A missing server counts as success, and the import measurement is left out with it.
        return true;
    }
    const QString database = QStringLiteral("archiv");
    QString error;
    if (!server->createDatabase(database, &error)) {
        QTextStream(stderr) << "Datenbank nicht angelegt: " << error << '\n';
        return false;
    }
    const ArchiveSettings settings = serverSettings(*server, database);
    QElapsedTimer timer;
    timer.start();
    if (!fillServerArchive(settings, rows))
        return false;
    ServerConnection check(settings);
    // The total relation size covers the table together with its indexes and TOAST data.
    const qint64 bytes = check.number(QStringLiteral("select pg_total_relation_size('meldungen')"));
    out() << "server: build " << rows << " rows on PostgreSQL (loopback, schema by ArchiveStore, one insert from "
          << "generate_series, vacuum analyze; the test server runs with fsync off): "
          << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s, " << QString::number(bytes / 1048576.0, 'f', 0)
          << " MiB with indexes\n";
    out().flush();

    ArchiveStore store;
    store.setSettings(settings);
    if (!store.open(&error)) {
        QTextStream(stderr) << error << '\n';
        return false;
    }
    QRandomGenerator random(4711);
    qint64 nextNew = rows + 1;
    std::vector<qint64> refresh;
    for (int run = 0; run < runs; ++run) {
        const auto [titles, links] = nextRefresh(random, rows, &nextNew);
        timer.restart();
        store.beginBatch();
        for (int k = 0; k < titles.size(); ++k)
            store.ArchiveHeadline(QLatin1Char(TypeLetters[k % 6]), titles[k], links[k]);
        const QString problem = store.endBatch();
        refresh.push_back(timer.nsecsElapsed());
        // On the server a batch's headlines are stored at its end: counted there.
        const qint64 stored = check.number(QStringLiteral("select count(*) from MELDUNGEN"));
        // nextNew - 1 is the highest number handed out and thus the expected row count: starting
        // from 1,000,000 rows, nextNew is 1,000,151 after the first run and 1,000,150 rows must be
        // stored.
        if (!problem.isEmpty() || stored != nextNew - 1) {
            QTextStream(stderr) << "unerwartet " << stored << " Zeilen auf dem Server, erwartet " << nextNew - 1 << ' '
                                << problem << check.error() << '\n';
            return false;
        }
    }
    const double median = medianOf(refresh);
    out() << "server: archive refresh 300 (150 new) @" << rows << " rows: " << figures(refresh, 2) << '\n';
    // The file's figure comes from measure(), which must have run before with the same number of
    // rows for the two to be comparable.
    out() << "goal: archiving one refresh of 300 (150 new) @" << rows
          << " rows on the server (loopback): " << QString::number(median, 'f', 1) << " ms (goal < "
          << ServerRefreshGoalMs << " ms) " << (median < ServerRefreshGoalMs ? "OK" : "MISSED")
          << "; file: " << QString::number(fileRefreshMs, 'f', 1) << " ms\n";
    out().flush();

    std::vector<qint64> mark;
    for (int run = 0; run < std::max(runs, 21); ++run) {
        const QString t = title(1 + qint64(random.bounded(quint64(rows))));
        timer.restart();
        ArchiveStore::ReadState state;
        const bool ok = store.readState(t, &state, &error) && state.found && store.markRead(state.NEWSID, &error);
        mark.push_back(timer.nsecsElapsed());
        if (!ok) {
            QTextStream(stderr) << "Lesemarke auf dem Server fehlgeschlagen: " << error << '\n';
            return false;
        }
    }
    out() << "server: mark read (readState + markRead) @" << rows << " rows: " << figures(mark, 3) << "; file: median "
          << QString::number(fileMarkMs, 'f', 3) << " ms\n";
    out().flush();
    return measureImport(*server, folder, runs);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and so ends in the usage message; for the runs it is
    // raised to 5 instead.
    const qint64 largest = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const int runs = argc > 2 ? std::max(5, QByteArray(argv[2]).toInt()) : 7;
    if (largest < 1000) {
        QTextStream(stderr) << "Aufruf: kivo_bench_archive [größte Zeilenzahl ab 1000] [Läufe ab 5]\n";
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    std::vector<qint64> sizes;
    // Strictly smaller, so the largest size is not measured twice: 100000 gives 10000 and 100000,
    // while 5000 gives only itself.
    for (qint64 size : {qint64(10000), qint64(100000)}) {
        if (size < largest)
            sizes.push_back(size);
    }
    sizes.push_back(largest);
    for (qint64 size : sizes) {
        // Sizes run in ascending order, which leaves the largest size's medians in place for
        // measureServer(). Only that size is listed.
        if (!measure(dir.path(), size, runs, size == largest))
            return 1;
    }
    return measureServer(dir.path(), largest, runs) ? 0 : 1;
}
