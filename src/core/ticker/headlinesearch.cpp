/*
 * A non-zero m_ticket stands for the archive search under way: start sets it, cancel and the final
 * chunk reset it, and hitsFound drops chunks bearing another.
 */
#include "headlinesearch.h"

#include "archive/archivefetcher.h"
#include "archive/searchterms.h"
#include "feeds/headlinegrid.h"

namespace kivo {

HeadlineSearch::HeadlineSearch(const HeadlineGridModel &headlines, ArchiveFetcher &archive, QObject *parent)
    : QObject(parent)
    , m_headlines(headlines)
    , m_archive(archive)
{
    connect(&m_archive, &ArchiveFetcher::hitsFound, this, &HeadlineSearch::hitsFound);
}

HeadlineSearch::ListHits HeadlineSearch::start(const QString &text, const ArchiveSettings *archive)
{
    // Needed even when archive is null, or the previous search's archive hits would still arrive.
    cancel();
    const QStringList terms = ParseSearchTerms(text);
    ListHits hits;
    for (int r = 0; r < m_headlines.rowCount(); ++r) {
        const QString title = m_headlines.title(r);
        if (titleMatches(title, terms))
            hits.emplace_back(title, m_headlines.link(r));
    }
    if (archive)
        m_ticket = m_archive.search(*archive, terms);
    return hits;
}

void HeadlineSearch::cancel()
{
    if (m_ticket == 0)
        return;
    m_archive.cancelSearch();
    m_ticket = 0;
}

void HeadlineSearch::hitsFound(quint64 ticket, const QList<qint64> &ids, bool last)
{
    if (ticket != m_ticket)
        return;
    // Cleared before the signal, so that a directly connected slot sees isRunning() false and can
    // start a new search without losing its ticket.
    if (last)
        m_ticket = 0;
    emit archiveHits(ids, last);
}

} // namespace kivo
