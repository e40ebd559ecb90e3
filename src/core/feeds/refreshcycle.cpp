#include "refreshcycle.h"

#include "feeds/feedreader.h"
#include "feeds/headlinegrid.h"
#include "platform/heapuse.h"
#include "platform/onlinecheck.h"
#include "platform/workerresult.h"

#include "feeds/ircline.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QThreadPool>
#include <QTime>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

namespace kivo {

namespace {
const QString HeaderText = QString(35, QLatin1Char(' ')) + QStringLiteral("News Meldungen");

// One run of archiving keeps the window waiting no longer than this. The
// next run comes by a timer, not a queued call: the event dispatcher lets
// queued calls go before timers, and the window's own timers would wait.
constexpr qint64 ArchiveRunMilliseconds = 15;
// Each run ends with a commit, which writes every page the run touched once
// more. A run stores at least this many headlines (a few milliseconds), so a
// slow or busy machine does not spend its time on commits.
constexpr int ArchiveRunMinimumHeadlines = 400;
constexpr int ArchivePauseMilliseconds = 1;
// How often a refresh looks whether the archive has opened meanwhile.
constexpr int ArchiveWaitMilliseconds = 50;

// The system's long time format without the time zone (as 14:03:27).
QString longTimeFormat()
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}
} // namespace

QString startPageAddress(bool ownHomePage, const QString &ownAddress, const QString &productHomePage)
{
    if (ownHomePage && !ownAddress.isEmpty())
        return ownAddress.trimmed();
    return productHomePage;
}

QString statusTimeText(const QTime &time)
{
    return QLocale::system().toString(time, longTimeFormat());
}

QString lastRefreshText(const QTime &time)
{
    return QStringLiteral("Last Refresh: ") + statusTimeText(time);
}

QString noNetworkNote(const std::optional<QTime> &nextTry)
{
    const QString note = QStringLiteral("Keine Netzwerkverbindung");
    if (!nextTry)
        return note + QStringLiteral(" – Automatische Aktualisierung aus");
    return note + QStringLiteral(" – nächster Versuch um ") + statusTimeText(*nextTry);
}

RefreshCycle::RefreshCycle(RefreshArchive &archive, HeadlineGridModel &grid, QObject *parent)
    : QObject(parent)
    , m_archiveSink(archive)
    , m_grid(grid)
    , m_fetcher(this)
{
    HeapUse::keepLargeBlocksApart();
    m_lastTop.fill(QStringLiteral("x"));
}

bool RefreshCycle::RefreshNews()
{
    if (m_running)
        return false;
    m_running = true;
    m_noNetwork = false;
    emit busyChanged(true);
    m_archiveProblem.clear();
    m_failedNote.clear();
    m_failedHint.clear();

    if (!OnlineCheck::IsOnline()) {
        completeWithoutNetwork(QStringLiteral("Das System meldet keine Netzwerkverbindung."));
        return true;
    }

    m_pending = 0;
    for (NewsSource source : allNewsSources()) {
        m_results[source].reset();
        m_errors[source].clear();
        m_unreadable[source] = false;
        m_loading[source] = m_options.subscribed[source];
        if (m_loading[source])
            ++m_pending;
    }
    if (m_pending == 0) {
        readFeeds();
        return true;
    }
    QList<std::pair<NewsSource, QUrl>> wanted;
    for (NewsSource source : allNewsSources()) {
        if (m_loading[source])
            wanted.append({source, m_endpoints.feedUrl(source)});
    }
    if (!m_cache.isEnabled()) {
        for (const auto &[source, url] : std::as_const(wanted))
            fetchFeed(source, url, FetchValidators());
        return true;
    }
    // What to ask with is read from the cache files' headers on a worker: a
    // FIFO or a slow disk at their place must not hold the window. The
    // requests then go out in the order of the sources.
    const FeedCache cache = m_cache;
    auto read = QtConcurrent::run([cache, wanted] {
        QList<FetchValidators> validators;
        validators.reserve(wanted.size());
        for (const auto &[source, url] : wanted)
            validators.append(cache.validators(sourceInfo(source).subscriptionKey, url));
        return validators;
    });
    whenWorkerDone(read, this, [this, wanted](const QList<FetchValidators> &validators) {
        for (qsizetype i = 0; i < wanted.size(); ++i)
            fetchFeed(wanted.at(i).first, wanted.at(i).second, validators.at(i));
    });
    return true;
}

bool RefreshCycle::requestRefresh()
{
    if (m_running || (m_sinceEnd.isValid() && m_sinceEnd.elapsed() < m_requestPauseMs))
        return false;
    return RefreshNews();
}

void RefreshCycle::fetchFeed(NewsSource source, const QUrl &url, const FetchValidators &validators)
{
    const QString feed = sourceInfo(source).subscriptionKey;
    m_fetcher.get(url, validators, this, [this, source, feed, url](const FetchResult &result) {
        if (!result.notModified) {
            feedArrived(source, result);
            return;
        }
        // Unchanged: the remembered body is read and checked on a worker. When
        // it has gone or been damaged since, the feed is downloaded plainly.
        const FeedCache cache = m_cache;
        auto read = QtConcurrent::run([cache, feed, url] {
            QByteArray contentType;
            std::optional<QByteArray> body = cache.body(feed, url, &contentType);
            return std::make_pair(body, contentType);
        });
        whenWorkerDone(read, this,
                       [this, source, result](const std::pair<std::optional<QByteArray>, QByteArray> &remembered) {
                           const auto &[body, contentType] = remembered;
                           if (!body) {
                               fetchFeed(source, m_endpoints.feedUrl(source), FetchValidators());
                               return;
                           }
                           FetchResult kept = result;
                           kept.body = *body;
                           // A 304 need not repeat the type; the body's own is remembered.
                           kept.contentType = contentType;
                           feedArrived(source, kept);
                       });
    });
}

void RefreshCycle::feedArrived(NewsSource source, const FetchResult &result)
{
    m_results[source] = result;
    if (--m_pending == 0)
        readFeeds();
}

namespace {
using AllSources = std::array<RefreshCycle::SourceHeadlines, NewsSourceCount>;

// What one source's answer yields; runs on a worker, since a feed of a
// hundred thousand items takes a second to read.
RefreshCycle::SourceHeadlines readSource(NewsSource source, const FetchResult &result, const FeedCache &cache,
                                         const QSet<QString> &listedBefore)
{
    RefreshCycle::SourceHeadlines out;
    if (!result.ok) {
        out.errorText = result.errorText;
        out.noNetwork = result.noNetwork;
        return out;
    }
    const NewsSourceInfo &info = sourceInfo(source);
    FeedItems feed = readFeedBytes(result.body, info.dialect, result.finalUrl.isValid() ? result.finalUrl : result.url,
                                   result.contentType);
    if (!feed.ok) {
        out.errorText = feed.errorText;
        out.unreadable = true;
        cache.drop(info.subscriptionKey);
        return out;
    }
    // Only a body that could be read is worth asking about next time. When
    // the cache cannot be written, the old file still matches its own body.
    if (!result.notModified)
        cache.store(info.subscriptionKey, result.url, result.validators, result.body, result.contentType);
    out.listed.reserve(feed.items.size());
    for (qsizetype k = 0; k < feed.items.size(); ++k) {
        Headline &item = feed.items[k];
        // A link without a web host counts as no link at all.
        if (!isWebLink(item.link))
            item.link.clear();
        if (k == 0)
            out.top = item;
        if (!item.link.isEmpty() && !item.title.isEmpty())
            out.listed.append(std::move(item));
    }
    // Which links are new; for a feed of a hundred thousand items this took
    // the window a tenth of a second.
    out.links.reserve(out.listed.size());
    for (const Headline &item : std::as_const(out.listed)) {
        const qsizetype before = out.links.size();
        out.links.insert(item.link);
        if (out.links.size() != before && !listedBefore.contains(item.link))
            ++out.newLinks;
    }
    return out;
}

// The feeds are read on a few threads of their own that live as long as the
// program: glibc gives every thread that allocates a heap of its own, and
// what a heap once held it mostly keeps. Threads that came and went with the
// refreshes would each leave such a heap behind.
constexpr int FeedReaderThreads = 4;

class FeedReaderPool : public QThreadPool
{
public:
    FeedReaderPool()
    {
        setMaxThreadCount(FeedReaderThreads);
        setExpiryTimeout(-1);
        setObjectName(QStringLiteral("feedReaders"));
    }
};
Q_GLOBAL_STATIC(FeedReaderPool, readerPool)

// What the readers share: the answers, and a slot for each source's headlines.
struct ReadJob
{
    std::array<std::optional<FetchResult>, NewsSourceCount> fetched;
    FeedCache cache;
    std::array<QSet<QString>, NewsSourceCount> listedBefore;
    QList<NewsSource> arrived; // the sources that answered
    AllSources sources;
};
} // namespace

QThreadPool &RefreshCycle::feedReaders()
{
    return *readerPool();
}

void RefreshCycle::readFeeds()
{
    // The bodies go to the workers; nothing of this object is touched there.
    auto job = std::make_shared<ReadJob>();
    for (NewsSource source : allNewsSources()) {
        if (m_loading[source]) {
            job->fetched[source] = std::move(m_results[source]);
            if (job->fetched[source])
                job->arrived.append(source);
        }
        m_results[source].reset();
    }
    job->cache = m_cache;
    job->listedBefore = m_listedLinks;
    // The sources are read side by side, each into its own slot. Should this
    // object go first, what the workers read is dropped.
    QFuture<void> read = QtConcurrent::map(&feedReaders(), job->arrived, [job](NewsSource source) {
        job->sources[source] = readSource(source, *job->fetched[source], job->cache, job->listedBefore[source]);
        // The body is not wanted any more.
        job->fetched[source].reset();
    });
    whenWorkerDone(read, this, [this, job] {
        const AllSources sources = std::move(job->sources);
        takeHeadlines(sources);
    });
}

void RefreshCycle::takeHeadlines(const AllSources &sources)
{
    int subscribed = 0;
    int failed = 0;
    int lost = 0; // found no way to their host
    for (NewsSource source : allNewsSources()) {
        if (!m_loading[source])
            continue;
        ++subscribed;
        m_errors[source] = sources[source].errorText;
        m_unreadable[source] = sources[source].unreadable;
        if (!m_errors[source].isEmpty())
            ++failed;
        if (sources[source].noNetwork)
            ++lost;
    }
    noteFailures();
    if (subscribed > 0 && lost == subscribed) {
        // Not one name looked up, not one route: that is no network, whatever
        // the system's own report says (or where it has none).
        completeWithoutNetwork(m_failedHint);
        return;
    }
    if (subscribed > 0 && failed == subscribed) {
        // Nothing came in: what the list shows is still the best there is.
        // No alert, no IRC line, no start page; the next refresh tries again.
        const QString note = QStringLiteral("Aktualisierung fehlgeschlagen: keine Quelle erreichbar");
        emit statusText(m_lastRefreshText.isEmpty() ? note : statusWithNote(note), m_failedHint);
        complete();
        return;
    }

    qsizetype listed = 0;
    for (const SourceHeadlines &read : sources)
        listed += read.listed.size();
    QStringList titles;
    QStringList links;
    QList<NewsSource> from; // the source of each listed headline: the feed it came with
    titles.reserve(listed);
    links.reserve(listed);
    from.reserve(listed);
    bool changed = false;
    FreshHeadlines fresh;
    m_archive = ArchiveQueue();
    const bool archiving = m_archiveSink.DbConnected() || m_archiveSink.archivePending();

    std::array<QSet<QString>, NewsSourceCount> retired;
    for (NewsSource source : allNewsSources()) {
        if (!m_loading[source])
            continue;
        const SourceHeadlines &read = sources[source];
        if (!read.errorText.isEmpty())
            continue;
        if (read.top && read.top->title != m_lastTop[source]) {
            m_lastTop[source] = read.top->title;
            changed = true;
            fresh.changedTops.append({source, *read.top});
            if (m_options.ircSupport) {
                const QString line = ircHeadlineLine(read.top->title, read.top->link);
                if (!line.isEmpty())
                    emit ircLine(line);
            }
        }
        for (const Headline &item : read.listed) {
            links.append(item.link);
            titles.append(item.title);
        }
        from.insert(from.size(), read.listed.size(), source);
        fresh.newCount += int(read.newLinks);
        // The links of the refresh before go on a worker: freeing a hundred
        // thousand of them would keep the window waiting.
        retired[source] = std::exchange(m_listedLinks[source], read.links);
        if (archiving && !read.listed.isEmpty())
            m_archive.sources.append({sourceInfo(source).typeLetter, read.listed});
    }

    feedReaders().start([retired = std::move(retired)] {});

    m_lastRefreshText = lastRefreshText(QTime::currentTime());
    if (m_failedNote.isEmpty())
        emit statusText(m_lastRefreshText);
    else
        emit statusText(m_lastRefreshText + QStringLiteral(" – ") + m_failedNote, m_failedHint);
    if (m_homePagePending) {
        m_homePagePending = false;
        emit startPageRequested(
            startPageAddress(m_options.ownHomePage, m_options.ownHomePageAddress, m_endpoints.ProductHomePage));
    }
    m_fresh = std::move(fresh);
    showList(titles, links, from);
    if (changed)
        emit topHeadlineChanged();
    // The list is drawn before the first run.
    QTimer::singleShot(ArchivePauseMilliseconds, this, &RefreshCycle::archiveRun);
}

// Names the sources that failed the way the setup panel does, and why.
void RefreshCycle::noteFailures()
{
    QStringList names;
    QStringList reasons;
    for (NewsSource source : allNewsSources()) {
        if (!m_loading[source] || m_errors[source].isEmpty())
            continue;
        names << sourceInfo(source).title
                     + (m_unreadable[source] ? QStringLiteral(" nicht lesbar") : QStringLiteral(" nicht erreichbar"));
        reasons << sourceInfo(source).title + QStringLiteral(": ") + m_errors[source];
    }
    m_failedNote = names.join(QStringLiteral(", "));
    m_failedHint = reasons.join(QLatin1Char('\n'));
}

void RefreshCycle::showList(const QStringList &titles, const QStringList &links, const QList<NewsSource> &sources)
{
    // The header stays in place only above a list.
    m_grid.setContent(HeaderText, titles, links, !titles.isEmpty(), sources);
    emit listed();
}

QString RefreshCycle::statusWithNote(const QString &note) const
{
    return m_lastRefreshText + QStringLiteral("         - ") + note;
}

void RefreshCycle::archiveRun()
{
    if (m_archive.source < m_archive.sources.size() && m_archiveSink.archivePending()) {
        QTimer::singleShot(ArchiveWaitMilliseconds, this, &RefreshCycle::archiveRun);
        return;
    }
    // The archive may have closed since the last run (the program ends).
    if (m_archive.source >= m_archive.sources.size() || !m_archiveSink.DbConnected()) {
        if (!m_archiveProblem.isEmpty())
            emit statusText(statusWithNote(m_archiveProblem), m_failedHint);
        complete();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    m_archiveSink.beginArchiving();
    int stored = 0;
    while (m_archive.source < m_archive.sources.size()
           && (stored++ < ArchiveRunMinimumHeadlines || clock.elapsed() < ArchiveRunMilliseconds)) {
        const auto &[letter, items] = m_archive.sources.at(m_archive.source);
        const Headline &item = items.at(m_archive.item);
        m_archiveSink.ArchiveHeadline(letter, item.title, item.link);
        if (++m_archive.item == items.size()) {
            ++m_archive.source;
            m_archive.item = 0;
        }
    }
    const QString problem = m_archiveSink.endArchiving();
    if (m_archiveProblem.isEmpty())
        m_archiveProblem = problem;
    QTimer::singleShot(ArchivePauseMilliseconds, this, &RefreshCycle::archiveRun);
}

void RefreshCycle::completeWithoutNetwork(const QString &hint)
{
    // As when every feed fails: the list, its links, the top headlines and
    // the start page stay as they were, and the next refresh tries again.
    m_noNetwork = true;
    emit noNetwork(hint);
    complete();
}

void RefreshCycle::complete()
{
    m_archive = ArchiveQueue();
    // What the refresh used and freed goes back to the system, on a reader
    // thread: on a heap of a few hundred megabytes that takes milliseconds.
    feedReaders().start([] { HeapUse::giveBackFreePages(); });
    emit busyChanged(false);
    m_running = false;
    m_sinceEnd.start();
    emit refreshFinished();
}

} // namespace kivo
