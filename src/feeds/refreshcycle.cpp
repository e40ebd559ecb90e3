/*
 * Runs one refresh at a time: RefreshNews requests the feed of each subscribed source, the last
 * answer starts processResults, and finish fills the grid and ends the busy state. The answers
 * wait in m_results until m_pending reaches 0, so rows follow the order of allNewsSources and not
 * that of arrival. m_lastTop outlives the single refresh and tells whether a source has a new top
 * headline.
 */
#include "refreshcycle.h"

#include "feeds/feedreader.h"
#include "feeds/headlinegrid.h"
#include "platform/onlinecheck.h"

#include <QLocale>
#include <QTime>

namespace kivo {

namespace {
const QString HeaderText = QString(35, QLatin1Char(' ')) + QStringLiteral("News Meldungen");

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

QString lastRefreshText(const QTime &time)
{
    return QStringLiteral("Last Refresh: ") + QLocale::system().toString(time, longTimeFormat());
}

RefreshCycle::RefreshCycle(RefreshHost &host, HeadlineGridModel &grid, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_grid(grid)
    , m_fetcher(this)
{
    // A first title other than "x" differs from this start value, so the first successful refresh
    // counts as a change.
    m_lastTop.fill(QStringLiteral("x"));
}

bool RefreshCycle::RefreshNews()
{
    if (m_running)
        return false;
    m_running = true;
    m_host.setBusy(true);

    if (!OnlineCheck::IsOnline()) {
        // Offline: only the header row stays, the links are kept as they were.
        finish({HeaderText, QString()}, false, m_grid.links());
        return true;
    }

    m_pending = 0;
    for (NewsSource source : allNewsSources()) {
        m_results[source].reset();
        m_errors[source].clear();
        m_loading[source] = m_host.isSubscribed(source);
        if (m_loading[source])
            ++m_pending;
    }
    // Without a request no callback would ever come to end the refresh.
    if (m_pending == 0) {
        processResults();
        return true;
    }
    // Requests start only after all are counted; otherwise an early answer could bring m_pending
    // to 0 while sources are still missing.
    for (NewsSource source : allNewsSources()) {
        if (!m_loading[source])
            continue;
        m_fetcher.get(m_endpoints.feedUrl(source), this, [this, source](const FetchResult &result) {
            m_results[source] = result;
            if (--m_pending == 0)
                processResults();
        });
    }
    return true;
}

void RefreshCycle::processResults()
{
    QStringList rows{HeaderText};
    QStringList links;
    bool changed = false;

    // Remembered so that endArchiving pairs with beginArchiving even if the connection changes
    // during the loop.
    const bool archiving = m_host.DbConnected();
    if (archiving)
        m_host.beginArchiving();
    for (NewsSource source : allNewsSources()) {
        if (!m_loading[source])
            continue;
        const NewsSourceInfo &info = sourceInfo(source);
        // Holds a value here: m_pending reaches 0 only after each requested source has stored its
        // answer, failed ones included.
        const FetchResult &fetched = *m_results[source];
        if (!fetched.ok) {
            m_errors[source] = fetched.errorText;
            continue;
        }
        const FeedItems feed = readFeedBytes(fetched.body, info.dialect, info.firstItemIndex);
        if (!feed.ok) {
            m_errors[source] = feed.errorText;
            continue;
        }
        for (int k = 0; k < feed.items.size(); ++k) {
            const Headline &item = feed.items.at(k);
            // A link without a web host counts as no link at all.
            const QString link = webAddressForLink(item.link).isValid() ? item.link : QString();
            if (k == 0 && item.title != m_lastTop[source]) {
                m_lastTop[source] = item.title;
                changed = true;
                if (m_host.ircSupportEnabled())
                    m_host.PostToIrc(QStringLiteral("KivoVorlix: ") + item.title + QLatin1Char(' ') + link);
            }
            // Skipping link and title together keeps both lists in step: links[i] belongs to
            // rows[i + 1], as row 0 is the header.
            if (link.isEmpty() || item.title.isEmpty())
                continue;
            links.append(link);
            rows.append(item.title);
            if (m_host.DbConnected())
                m_host.ArchiveHeadline(info.typeLetter, item.title, link);
        }
    }
    if (archiving)
        m_host.endArchiving();
    rows.append(QString());

    m_lastRefreshText = lastRefreshText(QTime::currentTime());
    m_host.showStatusText(m_lastRefreshText);
    // An offline refresh does not come through here, so a pending start page waits for the next
    // processed one.
    if (m_homePagePending) {
        m_homePagePending = false;
        m_host.Navigate(startPageAddress(m_host.ownHomePageEnabled(), m_host.ownHomePageText(),
                                         m_endpoints.ProductHomePage));
    }
    finish(rows, changed, links);
}

void RefreshCycle::finish(const QStringList &gridRows, bool changed, const QStringList &links)
{
    QStringList rows = gridRows;
    // Counted with the trailing empty row: header, one headline and the empty row make 3, so the
    // header is fixed; without headlines there are 2 and nothing is fixed.
    int fixedRows = rows.size() > 2 ? 1 : 0;
    if (rows.last().isEmpty())
        rows.removeLast();
    if (rows.size() <= fixedRows)
        fixedRows = 0;
    m_grid.setContent(rows, links, fixedRows);

    if (changed)
        m_host.AnnounceNewHeadlines();
    m_host.setBusy(false);
    // Cleared before the signal, so a slot may start the next refresh directly; during the host
    // calls above RefreshNews still returns false.
    m_running = false;
    emit refreshFinished();
}

} // namespace kivo
