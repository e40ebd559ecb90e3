#pragma once

// A refresh host that archives into a real ArchiveStore, as the main window
// does, and records what else the refresh asks of it.

#include "archive/archivestore.h"
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <array>
#include <memory>

namespace faults {

class ArchivingHost : public kivo::RefreshHost
{
public:
    explicit ArchivingHost(const QString &databasePath)
    {
        kivo::ArchiveSettings settings;
        settings.dataSource = databasePath;
        store.setSettings(settings);
    }

    kivo::ArchiveStore store;
    std::array<bool, kivo::NewsSourceCount> subscribed{true, true, true, true, true, true};
    QStringList ircLines;
    int announcements = 0;

    bool isSubscribed(kivo::NewsSource source) const override { return subscribed[source]; }
    bool ircSupportEnabled() const override { return true; }
    bool ownHomePageEnabled() const override { return false; }
    QString ownHomePageText() const override { return QString(); }
    bool DbConnected() const override { return store.isOpen(); }
    void PostToIrc(const QString &line) override { ircLines << line; }
    void ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link) override
    {
        store.ArchiveHeadline(typeLetter, title, link);
    }
    // As the main window: one transaction for the headlines of a refresh.
    void beginArchiving() override { store.beginBatch(); }
    void endArchiving() override { store.endBatch(); }
    void AnnounceNewHeadlines() override { ++announcements; }
    void Navigate(const QString &) override {}
    void showStatusText(const QString &) override {}
    void setBusy(bool) override {}
};

// Runs one refresh to its end; false when it did not start or never finished.
inline bool runRefresh(kivo::RefreshCycle &refresh)
{
    QSignalSpy done(&refresh, &kivo::RefreshCycle::refreshFinished);
    if (!refresh.RefreshNews())
        return false;
    return done.count() > 0 || done.wait(60000);
}

// The titles of grid rows 1.. of the headline list.
inline QStringList listedTitles(const kivo::HeadlineGridModel &grid)
{
    QStringList titles;
    for (int r = 1; r < grid.RowCount(); ++r)
        titles << grid.cell(r);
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
