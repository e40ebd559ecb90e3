// Times the archive at 10,000, 100,000 and 1,000,000 rows: one refresh of 300
// headlines (half of them known), marking a headline read, and listing every
// row. Prints medians; asserts nothing about time.
//   kivo_bench_archive [largest size] [runs]
#include "archive/archivestore.h"
#include "benchdata.h"
#include "benchfill.h"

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
    std::sort(nanoseconds.begin(), nanoseconds.end());
    double sum = 0;
    for (qint64 ns : nanoseconds)
        sum += ns;
    const auto ms = [precision](double ns) { return QString::number(ns / 1e6, 'f', precision); };
    return QStringLiteral("median %1 ms (mean %2, max %3) over %4 runs")
        .arg(ms(nanoseconds[nanoseconds.size() / 2]), ms(sum / nanoseconds.size()), ms(nanoseconds.back()))
        .arg(nanoseconds.size());
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool measure(const QString &folder, qint64 rows, int runs, bool withList)
{
    const QString path = folder + QStringLiteral("/archiv-%1.sqlite").arg(rows);
    ArchiveSettings settings;
    settings.dataSource = path;
    ArchiveStore store;
    store.setSettings(settings);
    QString error;
    if (!store.open(&error)) {   // creates the schema
        QTextStream(stderr) << error << '\n';
        return false;
    }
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
    QRandomGenerator random(4711);
    qint64 nextNew = rows + 1;

    // One refresh: 150 titles already archived, 150 new ones, mixed.
    std::vector<qint64> refresh;
    for (int run = 0; run < runs; ++run) {
        std::vector<qint64> numbers;
        for (int k = 0; k < 150; ++k) {
            numbers.push_back(1 + qint64(random.bounded(quint64(rows))));
            numbers.push_back(nextNew++);
        }
        std::shuffle(numbers.begin(), numbers.end(), random);
        QStringList titles, links;
        for (qint64 n : numbers) {
            titles << title(n);
            links << link(n);
        }
        int inserted = 0;
        timer.restart();
        store.beginBatch();
        for (int k = 0; k < titles.size(); ++k)
            inserted += store.ArchiveHeadline(QLatin1Char(TypeLetters[k % 6]), titles[k], links[k]);
        store.endBatch();
        refresh.push_back(timer.nsecsElapsed());
        if (inserted != 150) {
            QTextStream(stderr) << "unerwartet " << inserted << " neue Zeilen\n";
            return false;
        }
    }
    out() << "archive refresh 300 (150 new) @" << rows << " rows: " << figures(refresh, 2) << '\n';
    if (rows >= 1000000) {
        std::sort(refresh.begin(), refresh.end());
        const double median = refresh[refresh.size() / 2] / 1e6;
        out() << "goal: archiving one refresh of 300 (150 new) @" << rows << " rows: " << QString::number(median, 'f', 1)
              << " ms (goal < 20 ms) " << (median < 20 ? "OK" : "MISSED") << '\n';
    }
    out().flush();

    // Marking one headline read: look it up, then set the flag.
    std::vector<qint64> mark;
    for (int run = 0; run < std::max(runs, 21); ++run) {
        const QString t = title(1 + qint64(random.bounded(quint64(rows))));
        timer.restart();
        ArchiveStore::ReadState state;
        const bool ok = store.readState(t, &state, &error) && state.found && store.markRead(state.NEWSID, &error);
        mark.push_back(timer.nsecsElapsed());
        if (!ok) {
            QTextStream(stderr) << "Lesemarke fehlgeschlagen: " << error << '\n';
            return false;
        }
    }
    out() << "mark read (readState + markRead) @" << rows << " rows: " << figures(mark, 3) << '\n';
    out().flush();

    if (withList) {
        std::vector<qint64> list;
        qint64 delivered = 0;
        for (int run = 0; run < std::max(5, runs / 2); ++run) {
            delivered = 0;
            qint64 characters = 0;
            timer.restart();
            const bool ok = store.listAll(
                [&](const ArchiveRow &row) {
                    ++delivered;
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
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
    for (qint64 size : {qint64(10000), qint64(100000)}) {
        if (size < largest)
            sizes.push_back(size);
    }
    sizes.push_back(largest);
    for (qint64 size : sizes) {
        if (!measure(dir.path(), size, runs, size == largest))
            return 1;
    }
    return 0;
}
