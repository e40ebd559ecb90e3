#pragma once

#include "archivestore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>

namespace kivo {

class ArchiveReader;

// Reads the archive for the windows on worker threads, each with a read-only
// connection of its own: the order of the rows (their ids, newest first), the
// rows themselves as they come into view, and searches over the titles. The
// results come back as signals on the thread that made the fetcher, so the
// window never waits for the file, however large the archive is.
class ArchiveFetcher : public QObject
{
    Q_OBJECT
public:
    // Rows held at most; the oldest arrivals go first. A screen shows a few
    // dozen.
    static constexpr int HeldRows = 16384;

    explicit ArchiveFetcher(QObject *parent = nullptr);
    // Cancels what is running and waits for the workers.
    ~ArchiveFetcher() override;

    // Reads the id of every row in the grid's order, in chunks through
    // orderRead; cancels the order read before. Returns the read's ticket.
    quint64 readOrder(const ArchiveSettings &settings);
    void cancelOrder();
    // Reads the id of every row whose title holds every term (see
    // ParseSearchTerms), in the grid's order, in chunks through hitsFound;
    // cancels the search before. No terms: every row.
    quint64 search(const ArchiveSettings &settings, const QStringList &terms);
    void cancelSearch();

    // The row with this id when it has been read (an id without a row gives
    // an empty one); null otherwise.
    const ArchiveRow *row(qint64 id) const;
    // Reads the rows of those ids that are neither held nor on their way;
    // rowsArrived follows.
    void request(const ArchiveSettings &settings, const QList<qint64> &ids);
    // Reads the row on this thread, when it is not held: for the one row a
    // user acts on before its page has come. A single lookup by id.
    bool readNow(const ArchiveSettings &settings, qint64 id, QString *errorText = nullptr);
    // The row reads as read from now on, also when it arrives later.
    void markRead(qint64 id);
    // Drops the held rows, so that they are read again as they are needed.
    void forget();
    int heldRows() const { return int(m_rows.size()); }

signals:
    // A chunk of ids; `last` ends the read, with the error text when it failed
    // (the ids delivered stay valid). Cancelled reads send nothing more.
    void orderRead(quint64 ticket, const QList<qint64> &ids, bool last, const QString &error);
    void hitsFound(quint64 ticket, const QList<qint64> &ids, bool last, const QString &error);
    // Requested rows have arrived; the error text when reading them failed.
    void rowsArrived(const QString &error);

private:
    class Lane;
    using Flag = std::shared_ptr<std::atomic<bool>>;
    using Chunk = void (ArchiveFetcher::*)(quint64, const QList<qint64> &, bool, const QString &);

    // Runs an id read (order or search) on the lane, sending its chunks
    // through `signal` while the ticket is current.
    quint64 startIdRead(Lane &lane, Flag &current, std::atomic<quint64> &ticketOf, Chunk signal,
                        const ArchiveSettings &settings, const QStringList *terms);
    void hold(qint64 id, ArchiveRow row);

    std::unique_ptr<Lane> m_orderLane, m_searchLane, m_rowLane;
    std::unique_ptr<ArchiveReader> m_ownReader; // for readNow, on this thread
    Flag m_orderCancel, m_searchCancel;
    std::atomic<quint64> m_orderTicket{0}, m_searchTicket{0};

    QHash<qint64, ArchiveRow> m_rows;
    std::deque<qint64> m_arrivals; // held ids, oldest first
    QSet<qint64> m_pending;
    QSet<qint64> m_markedRead;
};

} // namespace kivo
