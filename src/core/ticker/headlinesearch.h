#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kivo {

class ArchiveFetcher;
class HeadlineGridModel;
struct ArchiveSettings;

// Finds headlines by the words of a search (ParseSearchTerms): in the
// headline list at once, in the archive on a worker, whose hits follow in
// chunks, newest first. A new search cancels the one before.
class HeadlineSearch : public QObject
{
    Q_OBJECT
public:
    HeadlineSearch(const HeadlineGridModel &headlines, ArchiveFetcher &archive, QObject *parent = nullptr);

    // Title and link of each hit in the headline list, in its order.
    using ListHits = std::vector<std::pair<QString, QString>>;
    // Searches the list now and, with an archive (a connected one), the
    // archive on a worker; without one the search is over when this returns.
    ListHits start(const QString &text, const ArchiveSettings *archive);
    void cancel();
    // The archive is still being searched.
    bool isRunning() const { return m_ticket != 0; }

signals:
    // Hits of the archive, by their ids; `last` with the final chunk.
    void archiveHits(const QList<qint64> &ids, bool last);

private:
    void hitsFound(quint64 ticket, const QList<qint64> &ids, bool last);

    const HeadlineGridModel &m_headlines;
    ArchiveFetcher &m_archive;
    quint64 m_ticket = 0;
};

} // namespace kivo
