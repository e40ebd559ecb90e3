// A refresh in the ticker's window beside Debian's GUI feed readers (RSS
// Guard, Liferea, Akregator), all on one X display with a window manager and
// a session bus, all reading the same six feeds from one loopback server: 6 x
// 500 and then 6 x 5000 items, each round bringing new items to every feed.
// Each program refreshes from its own refresh action as a user gives it: the
// ticker's toolbar button clicked and RSS Guard's "Fetch all" key pressed
// through the X server (xdotool), Liferea and Akregator called over D-Bus. The
// time runs from the action until its database, polled read-only, holds all
// of the round's new items. The programs take turns within a round (the
// first one changing from round to round); each round gives the ratio
// ticker/peer, whose median, lowest and highest stand beside the goal against
// the best peer. A peer that cannot be started or driven here is said to be
// so and left out.
//   kivo_bench_peers [rounds, at least 5]
//   kivo_bench_peers --ticker     (the ticker's windows, started by the driver)
#include "benchfeeds.h"
#include "figures.h"
#include "peerapps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace peerbench;

namespace {

// New items per feed and round.
constexpr int NewPerRound = 10;
constexpr int PollMs = 10;
constexpr int RefreshTimeoutMs = 180000;
constexpr int FirstLoadTimeoutMs = 120000;
// The goals: the ticker's click to archived at most this share of the best
// GUI peer's refresh, at 6 x 500 and at 6 x 5000 items.
constexpr double Goal500 = 0.15;
constexpr double Goal5000 = 0.05;

QString msText(double ms)
{
    return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

// The titles of the items numbered [from, to) in every feed.
QStringList titlesOf(qint64 from, qint64 to)
{
    QStringList titles;
    for (kivo::NewsSource source : kivo::allNewsSources()) {
        const qint64 first = benchdata::feedFirstNumber(source);
        for (qint64 i = first + from; i < first + to; ++i)
            titles << benchdata::title(i);
    }
    return titles;
}

struct Entry
{
    std::unique_ptr<Contender> program;
    QString unavailable; // why it is left out, once it is
    std::map<int, qint64> times; // round → ns
};

// Waits until the program holds all of `titles`; the time taken, or -1.
qint64 waitForTitles(Contender &program, const QStringList &titles, int timeoutMs, const QElapsedTimer &clock)
{
    while (clock.elapsed() < timeoutMs) {
        if (program.holds(titles) == titles.size())
            return clock.nsecsElapsed();
        QThread::msleep(PollMs);
    }
    return -1;
}

class PeersBench
{
public:
    PeersBench(const QString &folder, int rounds)
        : m_folder(folder)
        , m_rounds(rounds)
    {
    }

    // One item count: fresh homes, every program started and filled with the
    // feeds once, then the rounds. Prints its lines; false when the ticker
    // itself could not be measured.
    bool run(int items)
    {
        TestHttpServer server;
        benchdata::serveFeeds(server, items, benchdata::FeedShape::Plain, 0, true);
        QStringList feedUrls;
        for (kivo::NewsSource source : kivo::allNewsSources())
            feedUrls << server.url(kivo::sourceInfo(source).path).toString();

        std::vector<Entry> entries;
        const QString base = m_folder + QStringLiteral("/%1").arg(items);
        entries.push_back(
            {makeTicker(base + QStringLiteral("/ticker"), QCoreApplication::applicationFilePath(), server.hostPort()),
             {},
             {}});
        const std::pair<QString, std::unique_ptr<Contender> (*)(const QString &)> peers[] = {
            {QStringLiteral("rssguard"), &makeRssGuard},
            {QStringLiteral("liferea"), &makeLiferea},
            {QStringLiteral("akregator"), &makeAkregator},
        };
        for (const auto &[program, make] : peers) {
            Entry entry{make(base + QLatin1Char('/') + program), {}, {}};
            if (QStandardPaths::findExecutable(program).isEmpty())
                entry.unavailable = QStringLiteral("nicht installiert (apt-get install %1)").arg(program);
            entries.push_back(std::move(entry));
        }

        // The first load: every item of the feeds in each database.
        const QStringList sample = titlesOf(0, 1) + titlesOf(items - 1, items);
        for (Entry &entry : entries) {
            if (!entry.unavailable.isEmpty())
                continue;
            QString why;
            if (!entry.program->start(feedUrls, &why)) {
                entry.unavailable = why;
                entry.program->stop();
                continue;
            }
            // The ticker reads the feeds once when it starts.
            if (entry.program->holds(sample) == sample.size()) {
                out() << "# " << entry.program->name() << ": hält die Meldungen der Feeds seit dem Start\n";
                continue;
            }
            QElapsedTimer clock;
            const bool prepared = entry.program->prepare();
            clock.start();
            if (!(prepared && entry.program->trigger())
                || waitForTitles(*entry.program, sample, FirstLoadTimeoutMs, clock) < 0) {
                entry.unavailable = QStringLiteral("hielt nach %1 s die Meldungen der Feeds nicht in seiner Datenbank")
                                        .arg(FirstLoadTimeoutMs / 1000);
                entry.program->stop();
                continue;
            }
            out() << "# " << entry.program->name() << ": erste Aktualisierung 6 x " << items << " in "
                  << msText(clock.nsecsElapsed() / 1e6) << '\n';
            out().flush();
            QThread::msleep(2000);
        }

        for (int round = 1; round <= m_rounds; ++round) {
            const qint64 shift = qint64(round) * NewPerRound;
            benchdata::serveFeeds(server, items, benchdata::FeedShape::Plain, shift, true);
            const QStringList fresh = titlesOf(items + shift - NewPerRound, items + shift);
            for (size_t k = 0; k < entries.size(); ++k) {
                Entry &entry = entries[(k + size_t(round)) % entries.size()];
                if (entry.unavailable.isEmpty())
                    measure(entry, round, fresh);
            }
        }
        for (Entry &entry : entries)
            entry.program->stop();
        return report(items, entries);
    }

private:
    void measure(Entry &entry, int round, const QStringList &fresh)
    {
        Contender &program = *entry.program;
        if (!program.prepare()) {
            entry.unavailable = QStringLiteral("ließ sich nicht vorbereiten (Fenster nach vorn)");
            return;
        }
        // Nothing of the round may be there before the action: a refresh of
        // its own in between would make the time meaningless.
        if (program.holds(fresh) > 0) {
            err() << program.name() << ": Runde " << round << " hatte die neuen Meldungen schon vorher\n";
            return;
        }
        QElapsedTimer clock;
        clock.start();
        if (!program.trigger()) {
            entry.unavailable = QStringLiteral("nahm die Aktualisierung nicht an");
            return;
        }
        const qint64 ns = waitForTitles(program, fresh, RefreshTimeoutMs, clock);
        if (ns < 0) {
            entry.unavailable = QStringLiteral("hielt die neuen Meldungen nach %1 s nicht in seiner Datenbank")
                                    .arg(RefreshTimeoutMs / 1000);
            return;
        }
        entry.times[round] = ns;
        out() << "# " << program.name() << ", Runde " << round << ": " << msText(ns / 1e6) << '\n';
        out().flush();
        // Whatever it does after storing (its list, its counters) is over
        // before the next one starts.
        QThread::msleep(1000);
    }

    bool report(int items, const std::vector<Entry> &entries)
    {
        const Entry &ticker = entries.front();
        const QString what = QStringLiteral("GUI refresh, click to archived, 6 x %1 items").arg(items);
        if (ticker.times.empty()) {
            out() << what << ": ticker nicht messbar: " << ticker.unavailable << '\n';
            out().flush();
            return false;
        }
        const auto medianOf = [](const std::map<int, qint64> &times) {
            std::vector<qint64> values;
            for (const auto &[round, ns] : times)
                values.push_back(ns);
            return medianMs(values);
        };
        out() << what << ": ticker " << msText(medianOf(ticker.times)) << " (median of " << ticker.times.size()
              << " rounds)\n";
        struct Result
        {
            QString name;
            double peerMs;
            std::vector<double> ratios;
        };
        std::vector<Result> results;
        for (size_t i = 1; i < entries.size(); ++i) {
            const Entry &peer = entries[i];
            Result result{peer.program->name(), medianOf(peer.times), {}};
            for (const auto &[round, ns] : peer.times) {
                const auto mine = ticker.times.find(round);
                if (mine != ticker.times.end())
                    result.ratios.push_back(double(mine->second) / double(ns));
            }
            if (!peer.unavailable.isEmpty())
                out() << "# " << result.name << ": nicht messbar: " << peer.unavailable << '\n';
            if (result.ratios.empty())
                continue;
            const auto [low, high] = std::minmax_element(result.ratios.begin(), result.ratios.end());
            out() << "  " << result.name << " " << msText(result.peerMs) << ", ticker/" << result.name << " "
                  << QString::number(median(result.ratios), 'f', 3) << "x (min " << QString::number(*low, 'f', 3)
                  << ", max " << QString::number(*high, 'f', 3) << ", " << result.ratios.size() << " rounds)\n";
            results.push_back(std::move(result));
        }
        if (results.empty()) {
            out() << what << ": kein GUI-Vergleichsprogramm messbar\n";
            out().flush();
            return true;
        }
        // The best peer: the fastest refresh.
        const Result &best = *std::min_element(results.begin(), results.end(),
                                               [](const Result &a, const Result &b) { return a.peerMs < b.peerMs; });
        // Three places: the goals lie below 0.1.
        const double goal = items >= 5000 ? Goal5000 : Goal500;
        const double ratio = median(best.ratios);
        const auto [low, high] = std::minmax_element(best.ratios.begin(), best.ratios.end());
        out() << what << ", against the best GUI peer: " << QString::number(ratio, 'f', 3) << "x " << best.name
              << " (min " << QString::number(*low, 'f', 3) << ", max " << QString::number(*high, 'f', 3) << ", "
              << best.ratios.size() << " rounds; ticker " << msText(medianOf(ticker.times)) << ", " << best.name << ' '
              << msText(best.peerMs) << "; goal <= " << QString::number(goal, 'f', 2) << ") "
              << (ratio <= goal ? "OK" : "MISSED") << '\n';
        out().flush();
        return true;
    }

    const QString m_folder;
    const int m_rounds;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--ticker") == 0)
        return runTickerChild(argc, argv);
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        err() << "kivo_bench_peers braucht DISPLAY (mit Fenstermanager) und DBUS_SESSION_BUS_ADDRESS; "
                 "scripts/bench-peers.sh richtet beides ein\n";
        return 2;
    }
    const int rounds = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    PeersBench bench(dir.path(), rounds);
    bool ok = true;
    for (int items : {500, 5000})
        ok = bench.run(items) && ok;
    return ok ? 0 : 1;
}
