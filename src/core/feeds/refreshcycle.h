#pragma once

#include "feeds/endpoints.h"
#include "feeds/feedcache.h"
#include "feeds/headline.h"
#include "feeds/newssource.h"
#include "platform/httpfetcher.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTime>

#include <array>
#include <optional>

QT_BEGIN_NAMESPACE
class QThreadPool;
QT_END_NAMESPACE

namespace kivo {

class HeadlineGridModel;

// What the user chose that a refresh follows.
struct RefreshOptions
{
    std::array<bool, NewsSourceCount> subscribed{true, true, true, true, true, true};
    bool ircSupport = false; // the changed top headlines go to IRC
    bool ownHomePage = false; // the first refresh opens the user's page
    QString ownHomePageAddress;
};

// What the last refresh brought that the one before had not.
struct FreshHeadlines
{
    struct Top
    {
        NewsSource source;
        Headline headline;
    };
    // The sources whose top headline changed, with it, in catalogue order:
    // the first is the newest.
    QList<Top> changedTops;
    // Listed headlines whose link the source did not list the refresh before
    // (the first refresh finds them all new).
    int newCount = 0;
};

// Where a refresh archives its headlines. The archive answers as it goes,
// which a signal cannot.
class RefreshArchive
{
public:
    virtual ~RefreshArchive() = default;
    virtual bool DbConnected() const = 0;
    // The archive is on its way to being opened (its file is being checked):
    // the refresh holds its headlines back until it is open or has failed.
    virtual bool archivePending() const { return false; }
    virtual void ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link) = 0;
    // Around a run of ArchiveHeadline calls, so the archive can store them
    // together. endArchiving returns what went wrong with the run, as a short
    // German text for the status bar ("Archiv: Datenträger voll"), or nothing.
    virtual void beginArchiving() { }
    virtual QString endArchiving() { return QString(); }
};

// The start page: the user's own page when that option is on and its address
// is not empty, the product's home page otherwise.
QString startPageAddress(bool ownHomePage, const QString &ownAddress, const QString &productHomePage);

// A time as the status bar shows it: the system's long format (as 14:03:27).
QString statusTimeText(const QTime &time);
// The status text of a finished refresh: "Last Refresh: " and the local time.
QString lastRefreshText(const QTime &time);
// What the status bar says of a refresh that found no network: when the next
// one is due, or that none comes by itself.
QString noNetworkNote(const std::optional<QTime> &nextTry);

// Reloads every subscribed feed and rebuilds the headline list. The feeds are
// fetched together; once all have answered they are read on a worker thread
// and then handled one after another in catalogue order. A feed that cannot
// be fetched or read contributes nothing and the others are still listed; the
// status bar names it, its tooltip says why. When no subscribed feed comes in,
// the list and the time of the last refresh stay as they were; so they do
// when there is no network at all, which the system reports or every feed
// says by failing to find its way.
// The window never waits for a large feed: reading happens off its thread,
// and the headlines go into the archive in runs of a few milliseconds, each
// its own transaction, with the event loop turning in between.
class RefreshCycle : public QObject
{
    Q_OBJECT
public:
    RefreshCycle(RefreshArchive &archive, HeadlineGridModel &grid, QObject *parent = nullptr);

    void setEndpoints(const FeedEndpoints &endpoints) { m_endpoints = endpoints; }
    const FeedEndpoints &endpoints() const { return m_endpoints; }
    // Read as the refresh goes: the sources when it starts, the rest once the feeds are in.
    void setOptions(const RefreshOptions &options) { m_options = options; }
    const RefreshOptions &options() const { return m_options; }
    HttpFetcher &fetcher() { return m_fetcher; }
    // Where the feeds' last bodies are remembered, so that a refresh asks
    // whether they changed; none by default.
    void setFeedCache(const FeedCache &cache) { m_cache = cache; }
    const FeedCache &feedCache() const { return m_cache; }

    // The few threads, alive as long as the program, on which every refresh
    // reads its feeds.
    static QThreadPool &feedReaders();

    // Starts a refresh; false (and nothing happens) while one is running.
    bool RefreshNews();
    bool isRunning() const { return m_running; }
    // A refresh the user asks for (the button, F5): none while one runs and
    // none within requestPause of the end of the last, so a key held down or
    // hammered does not flood the publishers. False when it was ignored.
    bool requestRefresh();
    static constexpr int DefaultRequestPauseMs = 2000;
    void setRequestPause(int milliseconds) { m_requestPauseMs = milliseconds; }
    // The last refresh found no network: the system said so, or no feed
    // found its way (no name lookup, no route).
    bool foundNoNetwork() const { return m_noNetwork; }

    const std::array<QString, NewsSourceCount> &LastTopHeadline() const { return m_lastTop; }
    // What the last refresh brought new.
    const FreshHeadlines &freshHeadlines() const { return m_fresh; }
    bool HomePagePending() const { return m_homePagePending; }
    QString LastRefreshText() const { return m_lastRefreshText; }
    // The sources the last refresh could not list, as the status bar names
    // them ("Golem nicht erreichbar", "PCWelt nicht lesbar"), and why, a line each (empty when fine).
    QString failedSourcesNote() const { return m_failedNote; }
    QString failedSourcesHint() const { return m_failedHint; }
    // The status bar's text for a note after the last refresh: its time, then the note.
    QString statusWithNote(const QString &note) const;
    // Why the sources of the last refresh failed, by catalogue position (empty when fine).
    const std::array<QString, NewsSourceCount> &lastErrors() const { return m_errors; }
    // What went wrong while the last refresh archived its headlines (empty when fine).
    QString lastArchiveProblem() const { return m_archiveProblem; }

    // What the worker makes of one source's answer.
    struct SourceHeadlines
    {
        QString errorText; // empty when the feed was read
        bool unreadable = false; // it came but could not be read
        bool noNetwork = false; // it found no way to its host
        std::optional<Headline> top; // the first item, also without title or link
        QList<Headline> listed; // the items with a title and a web link
        QSet<QString> links; // their links
        qsizetype newLinks = 0; // links the source did not list the refresh before
    };

signals:
    // The refresh starts (busy) and has ended, archiving included (not busy).
    void busyChanged(bool busy);
    // "Last Refresh: " and the time with the sources that failed, or that the
    // refresh failed, and later what went wrong with archiving; hint, when
    // given, is the whole story for the tooltip.
    void statusText(const QString &text, const QString &hint = QString());
    // The first refresh opens the start page.
    void startPageRequested(const QString &address);
    // A changed top headline for IRC, when IRC support is on.
    void ircLine(const QString &line);
    // The headline list has been rebuilt (not when every feed failed).
    void listed();
    // At least one source has a new top headline.
    void topHeadlineChanged();
    // The refresh found no network (instead of a status text); hint is why.
    void noNetwork(const QString &hint);
    // Also after a refresh in which every feed failed.
    void refreshFinished();

private:
    // Downloads a feed, asking with what the cache remembers (when anything).
    void fetchFeed(NewsSource source, const QUrl &url, const FetchValidators &validators);
    void feedArrived(NewsSource source, const FetchResult &result);
    void noteFailures();
    void readFeeds();
    void takeHeadlines(const std::array<SourceHeadlines, NewsSourceCount> &sources);
    void showList(const QStringList &titles, const QStringList &links, const QList<NewsSource> &sources);
    void archiveRun();
    // Ends a refresh that found no network: the list stays as it was.
    void completeWithoutNetwork(const QString &hint);
    void complete();

    RefreshArchive &m_archiveSink;
    RefreshOptions m_options;
    HeadlineGridModel &m_grid;
    HttpFetcher m_fetcher;
    FeedEndpoints m_endpoints;
    FeedCache m_cache;

    std::array<QString, NewsSourceCount> m_lastTop;
    // The links each source listed last time it was read.
    std::array<QSet<QString>, NewsSourceCount> m_listedLinks;
    FreshHeadlines m_fresh;
    std::array<QString, NewsSourceCount> m_errors;
    std::array<bool, NewsSourceCount> m_unreadable{}; // the feed came but could not be read
    std::array<std::optional<FetchResult>, NewsSourceCount> m_results;
    std::array<bool, NewsSourceCount> m_loading{};
    int m_pending = 0;
    bool m_running = false;
    bool m_noNetwork = false;
    int m_requestPauseMs = DefaultRequestPauseMs;
    QElapsedTimer m_sinceEnd; // since the last refresh ended
    bool m_homePagePending = true;
    QString m_lastRefreshText;
    QString m_failedNote;
    QString m_failedHint;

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
