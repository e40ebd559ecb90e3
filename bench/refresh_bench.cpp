// Times the window-free refresh path: six feeds fetched from a loopback
// server, read, cut and listed. Prints the median of several runs.
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>

#include <algorithm>

using namespace kivo;

namespace {
// Stands in for the archive so that the timing holds no database work: it reports no connection,
// and a headline handed to it is dropped.
class NoArchive : public RefreshArchive
{
public:
    bool DbConnected() const override { return false; }
    void ArchiveHeadline(QChar, const QString &, const QString &) override { }
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 7;
    // The online check answers yes whatever the machine's network state, as the feeds come from
    // loopback.
    OnlineCheck::setOverride([] { return true; });

    TestHttpServer server;
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto list = fixtures::numbered(QStringLiteral("Schlagzeile über %1 Nummer").arg(info.title),
                                             QStringLiteral("http://www.example.invalid/news/") + info.subscriptionKey,
                                             items);
        server.setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(list)
                                                                   : fixtures::rdf(list, info.firstItemIndex == 2));
    }
    NoArchive archive;
    HeadlineGridModel grid;
    RefreshCycle refresh(archive, grid);
    FeedEndpoints endpoints;
    // All four hosts are the one loopback server, so only the path tells the feeds apart.
    endpoints.HeiseHost = endpoints.GolemHost = endpoints.PcweltHost = endpoints.CbaseHost = server.hostPort();
    refresh.setEndpoints(endpoints);

    QList<qint64> times;
    for (int run = 0; run < runs; ++run) {
        // A new loop for each run: its destruction drops the connection, so none pile up on the
        // shared refresh object. The finish signal has to arrive while exec() runs, since a quit()
        // before it has no effect.
        QEventLoop loop;
        QObject::connect(&refresh, &RefreshCycle::refreshFinished, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        refresh.RefreshNews();
        loop.exec();
        times.append(timer.nsecsElapsed());
        // With 50 items each run must end at exactly 300 rows, so rows left over from the previous
        // run or a missing feed end the benchmark without a median.
        if (grid.rowCount() != 6 * items) {
            QTextStream(stderr) << "unerwartete Zeilenzahl " << grid.rowCount() << '\n';
            return 1;
        }
    }
    // Sorted for the median below: 7 runs take index 3, the fourth fastest; an even count takes
    // the slower of the middle two.
    std::sort(times.begin(), times.end());
    QTextStream(stdout) << "refresh 6 feeds x " << items << " items (loopback, no GUI): median "
                        << QString::number(times.at(times.size() / 2) / 1e6, 'f', 2) << " ms over " << runs
                        << " runs\n";
    return 0;
}
