// Archives refresh after refresh into the given file, as a running ticker
// does (one transaction a refresh), and prints "refresh <n>" once all
// headlines of refresh n are stored.
// The test kills it at random moments. Titles archived already are skipped,
// so a new run carries on where a killed one stopped.
#include "archive/archivestore.h"

#include "archivesequence.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: %s <archive file> <refreshes>\n", argv[0]);
        return 2;
    }
    kivo::ArchiveSettings settings;
    settings.dataSource = args.at(1);
    kivo::ArchiveStore store;
    store.setSettings(settings);
    QString error;
    if (!store.open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);
    const int refreshes = args.at(2).toInt();
    for (int refresh = 0; refresh < refreshes; ++refresh) {
        // As the ticker: the headlines of a refresh go in together.
        store.beginBatch();
        for (int item = 0; item < faults::HeadlinesPerRefresh; ++item)
            store.ArchiveHeadline(faults::sequenceLetter(item), faults::sequenceTitle(refresh, item),
                                  faults::sequenceLink(refresh, item));
        store.endBatch();
        std::printf("refresh %d\n", refresh);
        std::fflush(stdout);
    }
    return 0;
}
