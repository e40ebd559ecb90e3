#pragma once

// A refresh archive over a real ArchiveStore, as the ticker has it, that
// records what else the refresh reports.

#include "archive/archivestore.h"
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "platform/onlinecheck.h"
#include "testhttpserver.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <array>
#include <memory>

namespace faults {

class ArchivingHost : public kivo::RefreshArchive
{
public:
    explicit ArchivingHost(const QString &databasePath)
    {
        settings.dataSource = databasePath;
        store.setSettings(settings);
    }

    kivo::ArchiveSettings settings;
    kivo::ArchiveStore store;
    QStringList ircLines;
    int announcements = 0;

    bool DbConnected() const override { return store.isOpen(); }
    void ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link) override
    {
        store.ArchiveHeadline(typeLetter, title, link);
    }
    // As the ticker: one transaction for each run of headlines.
    void beginArchiving() override { store.beginBatch(); }
    QString endArchiving() override { return store.endBatch(); }

    // Every source subscribed and IRC on; records the lines and announcements.
    void watch(kivo::RefreshCycle &refresh)
    {
        kivo::RefreshOptions options;
        options.ircSupport = true;
        refresh.setOptions(options);
        QObject::connect(&refresh, &kivo::RefreshCycle::ircLine, &refresh,
                         [this](const QString &line) { ircLines << line; });
        QObject::connect(&refresh, &kivo::RefreshCycle::topHeadlineChanged, &refresh, [this] { ++announcements; });
    }
};

// A refresh of the window-free path against a loopback server of its own,
// archiving into a fresh file.
struct RefreshRig
{
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<ArchivingHost> host;
    std::unique_ptr<kivo::HeadlineGridModel> grid;
    std::unique_ptr<kivo::RefreshCycle> refresh;

    bool start(const QString &databasePath, QString *error)
    {
        kivo::OnlineCheck::setOverride([] { return true; });
        refresh.reset();
        host.reset();
        QFile::remove(databasePath);
        server = std::make_unique<TestHttpServer>();
        host = std::make_unique<ArchivingHost>(databasePath);
        if (!host->store.open(error))
            return false;
        grid = std::make_unique<kivo::HeadlineGridModel>();
        refresh = std::make_unique<kivo::RefreshCycle>(*host, *grid);
        host->watch(*refresh);
        kivo::FeedEndpoints endpoints;
        endpoints.HeiseHost = endpoints.GolemHost = endpoints.PcweltHost = endpoints.CbaseHost = server->hostPort();
        endpoints.ProductHomePage = server->url(QStringLiteral("/KivoVorlix")).toString();
        refresh->setEndpoints(endpoints);
        return true;
    }

    // The refresh before its host, the server last.
    void stop()
    {
        refresh.reset();
        grid.reset();
        host.reset();
        server.reset();
    }
};

// Runs one refresh to its end; false when it did not start or never finished.
inline bool runRefresh(kivo::RefreshCycle &refresh)
{
    QSignalSpy done(&refresh, &kivo::RefreshCycle::refreshFinished);
    if (!refresh.RefreshNews())
        return false;
    return done.count() > 0 || done.wait(60000);
}

// The titles of the rows of the headline list, top to bottom.
inline QStringList listedTitles(const kivo::HeadlineGridModel &grid)
{
    QStringList titles;
    for (int r = 0; r < grid.rowCount(); ++r)
        titles << grid.title(r);
    return titles;
}

// Every archived row, newest first, through the store's own reader.
inline QList<kivo::ArchiveRow> archivedRows(kivo::ArchiveStore &store)
{
    QList<kivo::ArchiveRow> rows;
    store.listAll([&rows](const kivo::ArchiveRow &row) { rows << row; });
    return rows;
}

// SQLite's own verdict on the file ("ok" when sound), on a connection of its own.
inline QString integrityCheck(const QString &databasePath)
{
    const QString name = QStringLiteral("faults-integrity");
    QString verdict;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA integrity_check"))) {
                QStringList lines;
                while (query.next())
                    lines << query.value(0).toString();
                verdict = lines.join(QLatin1Char('\n'));
            } else {
                verdict = query.lastError().text();
            }
        } else {
            verdict = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return verdict;
}

} // namespace faults
