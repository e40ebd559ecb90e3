#pragma once

#include "feeds/endpoints.h"
#include "feeds/headline.h"
#include "feeds/newssource.h"
#include "platform/httpfetcher.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <optional>

namespace kivo {

class HeadlineGridModel;

// What a refresh needs of the window that hosts it: the settings it reads and
// the operations it calls along the way.
class RefreshHost
{
public:
    virtual ~RefreshHost() = default;
    virtual bool isSubscribed(NewsSource source) const = 0;
    virtual bool ircSupportEnabled() const = 0;
    virtual bool ownHomePageEnabled() const = 0;
    virtual QString ownHomePageText() const = 0;
    virtual bool DbConnected() const = 0;
    // The archive is on its way to being opened (its file is being checked):
    // the refresh holds its headlines back until it is open or has failed.
    virtual bool archivePending() const { return false; }
    virtual void PostToIrc(const QString &line) = 0;
    virtual void ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link) = 0;
    // Around a run of ArchiveHeadline calls, so the archive can store them
    // together. endArchiving returns what went wrong with the run, as a short
    // German text for the status bar ("Archiv: Datenträger voll"), or nothing.
    virtual void beginArchiving() {}
    virtual QString endArchiving() { return QString(); }
    virtual void AnnounceNewHeadlines() = 0;
    virtual void Navigate(const QString &address) = 0;
    virtual void showStatusText(const QString &text) = 0;
    virtual void setBusy(bool busy) = 0;
};

// The start page: the user's own page when that option is on and its address
// is not empty, the product's home page otherwise.
QString startPageAddress(bool ownHomePage, const QString &ownAddress, const QString &productHomePage);

// The status text of a finished refresh: "Last Refresh: " and the local time.
QString lastRefreshText(const QTime &time);

// Reloads every subscribed feed and rebuilds the headline list. The feeds are
// fetched together; once all have answered they are read on a worker thread
// and then handled one after another in catalogue order. A feed that cannot
// be fetched or read contributes nothing and the others are still listed.
// The window never waits for a large feed: reading happens off its thread,
// and the headlines go into the archive in runs of a few milliseconds, each
// its own transaction, with the event loop turning in between.
class RefreshCycle : public QObject
{
    Q_OBJECT
public:
    RefreshCycle(RefreshHost &host, HeadlineGridModel &grid, QObject *parent = nullptr);

    void setEndpoints(const FeedEndpoints &endpoints) { m_endpoints = endpoints; }
    const FeedEndpoints &endpoints() const { return m_endpoints; }
    HttpFetcher &fetcher() { return m_fetcher; }

    // Starts a refresh; false (and nothing happens) while one is running.
    bool RefreshNews();
    bool isRunning() const { return m_running; }

    const std::array<QString, NewsSourceCount> &LastTopHeadline() const { return m_lastTop; }
    bool HomePagePending() const { return m_homePagePending; }
    QString LastRefreshText() const { return m_lastRefreshText; }
    // Why the sources of the last refresh failed, by catalogue position (empty when fine).
    const std::array<QString, NewsSourceCount> &lastErrors() const { return m_errors; }
    // What went wrong while the last refresh archived its headlines (empty when fine).
    QString lastArchiveProblem() const { return m_archiveProblem; }

    // What the worker makes of one source's answer.
    struct SourceHeadlines
    {
        QString errorText;          // empty when the feed was read
        std::optional<Headline> top; // the first item, also without title or link
        QList<Headline> listed;     // the items with a title and a web link
    };

signals:
    void refreshFinished();

private:
    void readFeeds();
    void takeHeadlines(const std::array<SourceHeadlines, NewsSourceCount> &sources);
    void showList(QStringList gridRows, const QStringList &links);
    void archiveRun();
    void complete();

    RefreshHost &m_host;
    HeadlineGridModel &m_grid;
    HttpFetcher m_fetcher;
    FeedEndpoints m_endpoints;

    std::array<QString, NewsSourceCount> m_lastTop;
    std::array<QString, NewsSourceCount> m_errors;
    std::array<std::optional<FetchResult>, NewsSourceCount> m_results;
    std::array<bool, NewsSourceCount> m_loading{};
    int m_pending = 0;
    bool m_running = false;
    bool m_homePagePending = true;
    QString m_lastRefreshText;

    // The headlines still to archive, source by source, and the next one.
    struct ArchiveQueue
    {
        QList<std::pair<QChar, QList<Headline>>> sources;
        qsizetype source = 0;
        qsizetype item = 0;
    } m_archive;
    QString m_archiveProblem;
};

} // namespace kivo
