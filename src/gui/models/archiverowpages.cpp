/*
 * Maps row positions to ids and ids to the fetcher's cached texts. row() requests the whole page
 * of a missing row and notes it in m_pending, so repeated painting asks only once; arrived() takes
 * pages off again and reports the rows to repaint.
 */
#include "archiverowpages.h"

#include "archive/archivefetcher.h"

#include <algorithm>

namespace kivo {

void ArchiveRowPages::reset(const ArchiveSettings &settings, const QList<qint64> &ids)
{
    m_settings = settings;
    m_ids = ids;
    // Page numbers are positions in the old list and mean nothing in the new one.
    m_pending.clear();
}

int ArchiveRowPages::indexOf(qint64 id, int near) const
{
    const int count = int(m_ids.size());
    // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs; both loops
    // then do nothing.
    near = std::clamp(near, 0, std::max(0, count - 1));
    // New rows come in above, so a row moves down the list if at all.
    for (int i = near; i < count; ++i) {
        if (m_ids[i] == id)
            return i;
    }
    for (int i = near - 1; i >= 0; --i) {
        if (m_ids[i] == id)
            return i;
    }
    return -1;
}

const ArchiveRow *ArchiveRowPages::row(int i) const
{
    if (i < 0 || i >= m_ids.size())
        return nullptr;
    if (const ArchiveRow *found = m_fetcher.row(m_ids[i]))
        return found;
    const int page = i / PageRows;
    if (!m_pending.contains(page)) {
        m_pending.insert(page);
        // Row 300 is on page 2, ids 256 to 383, or fewer at the end of the list.
        const qsizetype from = qsizetype(page) * PageRows;
        m_fetcher.request(m_settings, m_ids.mid(from, std::min<qsizetype>(PageRows, m_ids.size() - from)));
    }
    return nullptr;
}

bool ArchiveRowPages::has(int i) const
{
    return i >= 0 && i < m_ids.size() && m_fetcher.row(m_ids[i]);
}

bool ArchiveRowPages::readNow(int i)
{
    return i >= 0 && i < m_ids.size() && m_fetcher.readNow(m_settings, m_ids[i]);
}

bool ArchiveRowPages::arrived(int *first, int *last)
{
    *first = -1;
    *last = -1;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const int from = *it * PageRows;
        // A page comes whole: its first row tells.
        if (from < m_ids.size() && !m_fetcher.row(m_ids[from])) {
            ++it;
            continue;
        }
        const int to = std::min<int>(int(m_ids.size()), from + PageRows) - 1;
        *first = *first < 0 ? from : std::min(*first, from);
        *last = std::max(*last, to);
        it = m_pending.erase(it);
    }
    // One span covers all pages that came: 0 and 2 of 300 rows give 0 to 299, page 1 included.
    return *first >= 0 && *last >= *first;
}

} // namespace kivo
