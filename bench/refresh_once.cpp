// One refresh of the ticker without its window, as a process of its own: the
// six feeds fetched from the given host, read, cut, listed and archived.
//   kivo_refresh_once <host:port> <archive file>
// Prints the listed rows and the newly archived headlines. Under
// `valgrind --tool=callgrind --collect-atstart=no` only the refresh itself is
// counted.
#include "archive/archivestore.h"
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "platform/onlinecheck.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>

#include <valgrind/callgrind.h>

using namespace kivo;

namespace {
class StoreArchive : public RefreshArchive
{
public:
    explicit StoreArchive(ArchiveStore &store) : m_store(store) {}
    bool DbConnected() const override { return m_store.isOpen(); }
    void ArchiveHeadline(QChar type, const QString &title, const QString &link) override
    {
        archived += m_store.ArchiveHeadline(type, title, link) ? 1 : 0;
    }
    void beginArchiving() override { m_store.beginBatch(); }
    QString endArchiving() override { return m_store.endBatch(); }
    int archived = 0;

private:
    ArchiveStore &m_store;
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "Aufruf: kivo_refresh_once <Host:Port> <Archivdatei>\n";
        return 2;
    }
    OnlineCheck::setOverride([] { return true; });

    ArchiveSettings settings;
    settings.dataSource = QString::fromLocal8Bit(argv[2]);
    ArchiveStore store;
    store.setSettings(settings);
    QString error;
    if (!store.open(&error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }

    StoreArchive archive(store);
    HeadlineGridModel grid;
    RefreshCycle refresh(archive, grid);
    FeedEndpoints endpoints;
    const QString hostPort = QString::fromLocal8Bit(argv[1]);
    endpoints.HeiseHost = endpoints.GolemHost = endpoints.PcweltHost = endpoints.CbaseHost = hostPort;
    refresh.setEndpoints(endpoints);

    QEventLoop loop;
    QObject::connect(&refresh, &RefreshCycle::refreshFinished, &loop, &QEventLoop::quit);
    CALLGRIND_START_INSTRUMENTATION;
    refresh.RefreshNews();
    loop.exec();
    CALLGRIND_STOP_INSTRUMENTATION;
    store.close();

    QTextStream(stdout) << "rows " << grid.rowCount() << " archived " << archive.archived << '\n';
    return grid.rowCount() > 0 ? 0 : 1;
}
