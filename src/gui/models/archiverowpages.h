#pragma once

#include "archive/archivestore.h"

#include <QList>
#include <QSet>

namespace kivo {

class ArchiveFetcher;

// The archive rows a grid lists, by id. Their texts are read by the fetcher
// a page at a time, when a row of the page is first asked for.
class ArchiveRowPages
{
public:
    static constexpr int PageRows = 128;

    explicit ArchiveRowPages(ArchiveFetcher &fetcher)
        : m_fetcher(fetcher)
    {
    }

    // Forgets the ids and the pages on their way.
    void reset(const ArchiveSettings &settings, const QList<qint64> &ids = {});
    void append(const QList<qint64> &ids) { m_ids.append(ids); }
    int size() const { return int(m_ids.size()); }
    qint64 id(int i) const { return m_ids[i]; }
    // Where the row with this id is, looked for from `near` outwards (a row
    // mostly stays where it was); -1 when it is not listed.
    int indexOf(qint64 id, int near = 0) const;

    // The texts of row i; null, and its page asked for, when they are not here.
    const ArchiveRow *row(int i) const;
    bool has(int i) const;
    // Reads row i now, on this thread (one lookup by its id), when it is not here.
    bool readNow(int i);
    // After rows arrived: the span of rows whose pages came, if any.
    bool arrived(int *first, int *last);

private:
    ArchiveFetcher &m_fetcher;
    ArchiveSettings m_settings;
    QList<qint64> m_ids;
    mutable QSet<int> m_pending; // pages asked for
};

} // namespace kivo
