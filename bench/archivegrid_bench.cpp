// The archive view and the search as a person uses them, in the ticker's real
// windows offscreen, at a large archive: the first screen after the archive
// button, the window's longest stall while the view opens, scrolls to its end
// and while two searches run, the time to a search's last hit, and the memory
// the view and the search add. The archive is filled once; each run is a
// process of its own (this program again, with `--run`), so that its memory
// stands alone. Prints the median and the worst run beside each goal; asserts
// nothing about time, but a run whose hit counts are wrong fails it.
// Then the same runs on the archive on a PostgreSQL server on loopback
// (`--run-server`), filled once with the same rows; its figures are printed
// beside the file's (skipped with the reason when the server or Qt's driver
// is missing; left out altogether with KIVO_BENCH_NO_SERVER set). Between
// the two: the one-word search to its last hit beside SQLite's own FTS5
// trigram query on the same archive, the reader's search through the index
// beside its walk over every title, and what the index costs in the file.
//   kivo_bench_archivegrid [rows, default 1000000] [runs, default 5]
#include "archivegrid_bench.h"

#include "archive/archivereader.h"
#include "benchfill.h"
#include "benchserver.h"
#include "childrun.h"
#include "figures.h"
#include "stallmeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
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

// Per run, the later of its first screen and its whole order: the view is open.
std::vector<qint64> opened(const Figures &f)
{
    const std::vector<qint64> screen = f.value(QStringLiteral("open.screen"));
    const std::vector<qint64> loaded = f.value(QStringLiteral("open.loaded"));
    std::vector<qint64> result;
    for (size_t run = 0; run < screen.size() && run < loaded.size(); ++run)
        result.push_back(std::max(screen[run], loaded[run]));
    return result;
}

// A server figure with the file's median beside it.
void besideLine(const QString &what, const Figures &server, const Figures &file, const QString &key)
{
    const std::vector<qint64> values = server.value(key);
    out() << what << ": median " << QString::number(medianMs(values), 'f', 1) << " ms, worst "
          << QString::number(worst(values) / 1e6, 'f', 1) << " ms; file: median "
          << QString::number(medianMs(file.value(key)), 'f', 1) << " ms\n";
}

// The median of `runs` calls of `read` in ns; -1 when one fails.
qint64 timed(int runs, const std::function<bool()> &read)
{
    std::vector<qint64> times;
    QElapsedTimer clock;
    for (int run = 0; run < runs; ++run) {
        clock.start();
        if (!read())
            return -1;
        times.push_back(clock.nsecsElapsed());
    }
    return median(times);
}

// Where the view's and the search's time goes: the archive's reads alone,
// ArchiveReader on the file and on the server, and the order's statement
// alone on the server (its execution there, without sending the rows).
bool readerLines(const kivo::ArchiveSettings &file, const kivo::ArchiveSettings &server, qint64 rows)
{
    const auto ms = [](qint64 ns) { return QString::number(ns / 1e6, 'f', 1); };
    qint64 order[2] = {};
    qint64 search[2] = {};
    for (const int side : {0, 1}) {
        kivo::ArchiveReader reader;
        QString error;
        if (!reader.open(side ? server : file, &error)) {
            err() << "Archiv nicht gelesen: " << error << '\n';
            return false;
        }
        qint64 count = 0;
        order[side] = timed(3, [&] {
            count = 0;
            return reader.readOrder([&](qint64) { ++count; }, nullptr, &error) && count == rows;
        });
        search[side] = timed(3, [&] {
            count = 0;
            return reader.findTitles(
                       {SearchWord}, [&](qint64) { ++count; }, nullptr, &error)
                   && count > 0;
        });
        if (order[side] < 0 || search[side] < 0) {
            err() << "Archiv nicht gelesen (" << count << " Zeilen): " << error << '\n';
            return false;
        }
    }
    benchdata::ServerConnection db(server);
    const QString plan = db.text(QStringLiteral("explain (analyze, timing off, format json) "
                                                "select NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc"));
    const QJsonObject top = QJsonDocument::fromJson(plan.toUtf8()).array().at(0).toObject();
    out() << "   where the time goes, each median of 3: ArchiveReader::readOrder of " << rows << " ids: server "
          << ms(order[1]) << " ms, file " << ms(order[0]) << " ms; the order's statement executed on the server alone "
          << QString::number(top.value(QStringLiteral("Execution Time")).toDouble(), 'f', 1) << " ms ("
          << top.value(QStringLiteral("Plan")).toObject().value(QStringLiteral("Node Type")).toString()
          << "); ArchiveReader::findTitles \"" << SearchWord << "\": server " << ms(search[1]) << " ms, file "
          << ms(search[0]) << " ms\n";
    return true;
}

// SQLite's FTS5 trigram query alone on the archive: every id its index
// names for the word, the index's own speed. The median of 7 in ns; -1 on failure.
qint64 trigramQuery(const QString &path, const QString &word, bool titles, qint64 *named)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, &sqlite3_close);
    sqlite3_stmt *statement = nullptr;
    const char *sql = titles ? "select rowid, MELDUNG from MELDUNGEN_SUCHE where MELDUNGEN_SUCHE match ?"
                             : "select rowid from MELDUNGEN_SUCHE where MELDUNGEN_SUCHE match ?";
    if (sqlite3_prepare_v2(db.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    const QByteArray expression = '"' + word.toUtf8() + '"';
    sqlite3_bind_text(statement, 1, expression.constData(), int(expression.size()), SQLITE_STATIC);
    const qint64 ns = timed(7, [&] {
        *named = 0;
        qint64 bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++*named;
            if (titles)
                bytes += sqlite3_column_bytes(statement, 1);
        }
        if (titles && bytes == 0)
            return false;
        return sqlite3_reset(statement) == SQLITE_OK;
    });
    sqlite3_finalize(statement);
    return ns;
}

// The size of the search index in the file, from SQLite's page statistics.
qint64 indexBytes(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, &sqlite3_close);
    sqlite3_stmt *statement = nullptr;
    qint64 bytes = -1;
    if (sqlite3_prepare_v2(db.get(), "select sum(pgsize) from dbstat where name like 'MELDUNGEN_SUCHE%'", -1,
                           &statement, nullptr)
            == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        bytes = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return bytes;
}

// The one-word search beside SQLite's trigram query on the same archive,
// and the reader's search through the index beside its walk over every
// title (on a copy whose index counts as not yet complete).
bool indexLines(const QString &folder, const QString &filled, qint64 rows, const Figures &f)
{
    qint64 named = 0;
    qint64 namedWithTitles = 0;
    const qint64 trigram = trigramQuery(filled, SearchWord, false, &named);
    const qint64 trigramTitles = trigramQuery(filled, SearchWord, true, &namedWithTitles);
    if (trigram < 0 || trigramTitles < 0 || named != namedWithTitles) {
        err() << "FTS5-Abfrage fehlgeschlagen\n";
        return false;
    }
    const QString walked = folder + QStringLiteral("/ohne-index.sqlite");
    QFile::remove(walked);
    if (!QFile::copy(filled, walked))
        return false;
    {
        sqlite3 *raw = nullptr;
        sqlite3_open(QFile::encodeName(walked).constData(), &raw);
        const int rc = sqlite3_exec(raw, "update SUCHINDEX set ZIEL = STAND + 1", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        if (rc != SQLITE_OK)
            return false;
    }
    qint64 search[2] = {};
    qint64 hits[2] = {};
    for (const int side : {0, 1}) {
        kivo::ArchiveSettings settings;
        settings.dataSource = side ? walked : filled;
        kivo::ArchiveReader reader;
        QString error;
        if (!reader.open(settings, &error))
            return false;
        search[side] = timed(5, [&] {
            hits[side] = 0;
            return reader.findTitles(
                {SearchWord}, [&](qint64) { ++hits[side]; }, nullptr, &error);
        });
    }
    QFile::remove(walked);
    if (hits[0] != hits[1] || hits[0] == 0 || search[0] < 0 || search[1] < 0) {
        err() << "Treffer mit Index " << hits[0] << ", ohne " << hits[1] << '\n';
        return false;
    }
    const qint64 bytes = indexBytes(filled);
    const double trigramMs = trigram / 1e6;
    std::vector<double> ratios;
    for (const qint64 ns : f.value(QStringLiteral("word.last")))
        ratios.push_back(ns / 1e6 / trigramMs);
    out() << "5. the one-word search beside SQLite's FTS5 trigram query on the same archive (" << named
          << " rows named, median of 7: " << QString::number(trigramMs, 'f', 1) << " ms)\n";
    out() << ratioLine(QStringLiteral("   from the search button to the last hit"), ratios,
                       QStringLiteral("the trigram query"), TrigramRatioGoal,
                       QStringLiteral("%1 runs").arg(ratios.size()))
          << '\n';
    // The same query handing out each title as well, as the search reads
    // them for its matcher: SQLite looks each one up in MELDUNGEN.
    std::vector<double> titleRatios;
    for (const qint64 ns : f.value(QStringLiteral("word.last")))
        titleRatios.push_back(double(ns) / double(trigramTitles));
    out() << "   the same query with each row's title, median of 7: " << QString::number(trigramTitles / 1e6, 'f', 1)
          << " ms\n";
    out() << ratioLine(QStringLiteral("   from the search button to the last hit"), titleRatios,
                       QStringLiteral("the trigram query with titles"), TrigramRatioGoal,
                       QStringLiteral("%1 runs").arg(titleRatios.size()))
          << '\n';
    out() << "   ArchiveReader::findTitles \"" << SearchWord << "\" (" << hits[0]
          << " hits), median of 5: through the index " << QString::number(search[0] / 1e6, 'f', 1)
          << " ms, walking every title " << QString::number(search[1] / 1e6, 'f', 1) << " ms\n";
    out() << "   search index: " << QString::number(bytes / 1048576.0, 'f', 1) << " MiB, "
          << QString::number(double(bytes) / rows, 'f', 1) << " bytes per row; whole file "
          << QString::number(QFileInfo(filled).size() / 1048576.0, 'f', 1) << " MiB\n";
    return true;
}

// The same runs on the archive on a PostgreSQL server, filled once; after
// each run the refresh's headlines are taken out again, so that every run
// finds the same archive.
bool serverRuns(const QString &folder, const QString &filled, qint64 rows, int runs, const Figures &file)
{
    QString why;
    const std::unique_ptr<PgTestServer> server = benchdata::startServer(&why);
    if (!server) {
        out() << "server figures skipped: " << why << Qt::endl;
        return true;
    }
    const QString database = QStringLiteral("archiv");
    if (!server->createDatabase(database, &why)) {
        err() << "Datenbank nicht angelegt: " << why << '\n';
        return false;
    }
    const kivo::ArchiveSettings settings = benchdata::serverSettings(*server, database);
    QElapsedTimer clock;
    clock.start();
    if (!benchdata::fillServerArchive(settings, rows))
        return false;
    out() << "server: archive of " << rows << " rows filled on PostgreSQL (loopback) in "
          << QString::number(clock.elapsed() / 1000.0, 'f', 1) << " s; " << runs
          << " runs with the same windows, the archive on the server" << Qt::endl;

    Figures f;
    for (int run = 0; run < runs; ++run) {
        if (!runChild({QStringLiteral("--run-server"), folder, settings.dataSource, QString::number(rows)}, 900, f,
                      QStringLiteral("Lauf mit dem Server")))
            return false;
        benchdata::ServerConnection db(settings);
        if (!db.exec(QStringLiteral("delete from MELDUNGEN where NEWSID > ?"), {rows})
            || !db.exec(QStringLiteral("vacuum analyze MELDUNGEN"))) {
            err() << "Archiv auf dem Server nicht zurückgesetzt: " << db.error() << '\n';
            return false;
        }
    }
    bool ok = true;
    const qint64 wordHits = same(f, QStringLiteral("word.hits"), &ok);
    const qint64 archived = same(f, QStringLiteral("sql.all"), &ok);
    if (!ok)
        return false;
    out() << "server: hit counts checked against SQL on the server as above (\"" << SearchWord << "\": " << wordHits
          << " hits, archive " << archived << " rows) OK\n";
    out() << "server: archive view of " << rows << " rows opened by its toolbar button\n";
    const std::vector<qint64> serverOpened = opened(f);
    const int count = int(serverOpened.size());
    for (const bool worstRun : {false, true}) {
        const double ms = (worstRun ? worst(serverOpened) : median(serverOpened)) / 1e6;
        const double fileMs = (worstRun ? worst(opened(file)) : median(opened(file))) / 1e6;
        out() << limitLine(QStringLiteral("opening the archive view from the server, first screen and whole order "
                                          "(%1 of %2)")
                               .arg(worstRun ? QStringLiteral("worst") : QStringLiteral("median"))
                               .arg(count),
                           ms, ServerOpenGoalMs, QStringLiteral("ms"))
              << "; file: " << QString::number(fileMs, 'f', 1) << " ms\n";
    }
    besideLine(QStringLiteral("   first screen of the archive view"), f, file, QStringLiteral("open.screen"));
    besideLine(QStringLiteral("   until the whole order was read (loaded)"), f, file, QStringLiteral("open.loaded"));
    besideLine(QStringLiteral("   longest stall while it opens"), f, file, QStringLiteral("open.stall"));
    besideLine(QStringLiteral("   longest stall scrolling to its end"), f, file, QStringLiteral("scroll.stall"));
    besideLine(QStringLiteral("   one-word search, to the last hit"), f, file, QStringLiteral("word.last"));
    besideLine(QStringLiteral("   search for every row, to the last hit"), f, file, QStringLiteral("every.last"));
    kivo::ArchiveSettings fileSettings;
    fileSettings.dataSource = filled;
    return readerLines(fileSettings, settings, rows);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && (qstrcmp(argv[1], "--run") == 0 || qstrcmp(argv[1], "--run-server") == 0))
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
    out() << "headline list: " << headlines << " rows from " << headlines / FeedItems
          << " loopback feeds, archived by the refresh too, so the "
          << "archive holds " << archived << " rows\n";
    out() << "one-word search \"" << SearchWord << "\": " << wordHits << " hits = " << wordListed
          << " in the headline list + " << wordHits - wordListed << " in the archive (SQL count " << wordSql
          << ") OK\n";
    out() << "search for every row (empty text): " << everyHits << " hits = " << headlines << " in the headline list + "
          << everyHits - headlines << " in the archive (SQL count " << archived << ") OK\n";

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
    if (!indexLines(dir.path(), filled, rows, f))
        return 1;
    out().flush();
    if (qEnvironmentVariableIsSet("KIVO_BENCH_NO_SERVER"))
        return 0;
    return serverRuns(dir.path(), filled, rows, runs, f) ? 0 : 1;
}
