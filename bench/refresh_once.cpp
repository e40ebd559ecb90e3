// One refresh of the ticker without its window, as a process of its own: the
// six feeds fetched from the given host, read, cut, listed and archived.
//   kivo_refresh_once <host:port> <archive file>
// Prints the listed rows and the newly archived headlines. Under
// `valgrind --tool=callgrind --instr-atstart=no` only the refresh itself is
// counted.
//
// The archive is opened as the ticker opens it for its refreshes: without
// SQLite's quick check, which the ticker runs once when it starts, on a
// worker thread (ArchiveStore::findDamage), and never again per refresh.
//
// Runs that stop early, for what the process start itself costs:
//   kivo_refresh_once --idle                 libraries loaded, QCoreApplication
//   kivo_refresh_once --open <archive file>  also the archive opened (the SQL
//                                            driver loaded) and the refresh set
//                                            up, nothing fetched
// Both print "objects <n>", the shared objects loaded at their end. And the
// check the refresh leaves out, alone:
//   kivo_refresh_once --check <archive file>
#include "archive/archivestore.h"
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "platform/onlinecheck.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

#include <link.h>
#include <valgrind/callgrind.h>

using namespace kivo;

namespace {
class StoreArchive : public RefreshArchive
{
public:
    explicit StoreArchive(ArchiveStore &store)
        : m_store(store)
    {
    }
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

// The shared objects in the process (the vDSO and the program included).
int loadedObjects()
{
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *, size_t, void *data) {
            ++*static_cast<int *>(data);
            return 0;
        },
        &count);
    return count;
}

int usage()
{
    QTextStream(stderr) << "Aufruf: kivo_refresh_once <Host:Port> <Archivdatei>\n"
                           "        kivo_refresh_once --idle | --open <Archivdatei> | --check <Archivdatei>\n";
    return 2;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool idle = argc == 2 && qstrcmp(argv[1], "--idle") == 0;
    const bool openOnly = argc == 3 && qstrcmp(argv[1], "--open") == 0;
    if (idle) {
        QTextStream(stdout) << "objects " << loadedObjects() << '\n';
        return 0;
    }
    if (argc != 3)
        return usage();
    OnlineCheck::setOverride([] { return true; });

    ArchiveSettings settings;
    // A relative path is taken from the current folder, as on any command line.
    settings.dataSource = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    if (qstrcmp(argv[1], "--check") == 0) {
        bool checked = false;
        const QString damage = ArchiveStore::findDamage(settings, &checked);
        if (!checked || !damage.isEmpty()) {
            QTextStream(stderr) << (checked ? damage : QStringLiteral("Prüfung nicht möglich")) << '\n';
            return 1;
        }
        return 0;
    }
    ArchiveStore store;
    store.setSettings(settings);
    QString error;
    if (!store.open(&error, ArchiveStore::FileCheck::Skip)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }

    StoreArchive archive(store);
    HeadlineGridModel grid;
    RefreshCycle refresh(archive, grid);
    FeedEndpoints endpoints;
    const QString hostPort = openOnly ? QStringLiteral("127.0.0.1:9") : QString::fromLocal8Bit(argv[1]);
    endpoints.HeiseHost = endpoints.GolemHost = endpoints.PcweltHost = endpoints.CbaseHost = hostPort;
    refresh.setEndpoints(endpoints);
    if (openOnly) {
        const int objects = loadedObjects();
        store.close();
        QTextStream(stdout) << "objects " << objects << '\n';
        return 0;
    }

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
