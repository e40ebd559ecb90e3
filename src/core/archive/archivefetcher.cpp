/*
 * Moves archive reads off the window's thread onto up to three worker threads, one each for the
 * order, the searches and the rows, created on first use. An id read goes through startIdRead,
 * which posts a job to its lane and gets the ids back in chunks as queued calls. A cancel flag
 * tells the worker to stop, while a ticket compared on the receiving side drops chunks that were
 * already queued. Rows come back the same way without ticket or flag, and hold() puts them in a
 * bounded cache that only the fetcher's own thread touches.
 */
#include "archivefetcher.h"

#include "archivereader.h"

#include <QElapsedTimer>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace kivo {

namespace {
// The first chunk is small, so that the first screen comes at once; later
// ones come at this pace, or when this many ids are waiting.
constexpr int FirstChunk = 256;
constexpr qint64 ChunkMilliseconds = 40;
constexpr int LargestChunk = 1 << 18;
// How much the workers yield to the window's thread.
constexpr int WorkerNice = 5;
// Rows as the grid shows them, with their ids.
struct RowCollector : ArchiveStore::RowSink
{
    QList<std::pair<qint64, ArchiveRow>> rows;
    void row(const ArchiveStore::RawRow &raw) override
    {
        ArchiveRow row;
        row.DATUM = QString::fromUtf8(raw.DATUM);
        row.MELDUNG = QString::fromUtf8(raw.MELDUNG);
        row.GELESEN = QString::fromUtf8(raw.GELESEN);
        row.LINK = QString::fromUtf8(raw.LINK);
        row.TYP = QString::fromUtf8(raw.TYP);
        row.NEWSID = QString::number(raw.NEWSID);
        rows.append({raw.NEWSID, std::move(row)});
    }
};

} // namespace

// A worker thread with its own connection to the archive. Jobs run one after
// another in the order they were given.
class ArchiveFetcher::Lane
{
public:
    explicit Lane(const char *name)
    {
        m_thread.setObjectName(QString::fromLatin1(name));
        m_context.moveToThread(&m_thread);
        // The priority call below is posted, not made here, because gettid() has to name the new
        // thread; on Linux the nice value then applies to that thread alone. Being posted first,
        // it runs before the first job.
        m_thread.start();
        // The window's thread comes first when both want the processor: a
        // search over a million titles must not hold back its painting.
        QMetaObject::invokeMethod(
            &m_context, [] { setpriority(PRIO_PROCESS, gettid(), WorkerNice); }, Qt::QueuedConnection);
    }
    ~Lane()
    {
        m_thread.quit();
        m_thread.wait();
    }
    Lane(const Lane &) = delete;
    Lane &operator=(const Lane &) = delete;

    template<typename Job> void post(Job job)
    {
        QMetaObject::invokeMethod(
            &m_context, [this, job = std::move(job)]() mutable { job(m_reader); }, Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_context;
    ArchiveReader m_reader; // used on the lane's thread only
};

ArchiveFetcher::ArchiveFetcher(QObject *parent)
    : QObject(parent)
{
}

ArchiveFetcher::~ArchiveFetcher()
{
    // Raising the flags first keeps the waits below short. The row lane has no flag, so its
    // running job is waited for. The lanes must end while the tickets still exist, since their
    // jobs hold references to them.
    cancelOrder();
    cancelSearch();
    // The lanes end their threads as they go.
    m_orderLane.reset();
    m_searchLane.reset();
    m_rowLane.reset();
}

quint64 ArchiveFetcher::readOrder(const ArchiveSettings &settings)
{
    if (!m_orderLane)
        m_orderLane = std::make_unique<Lane>("archive order");
    return startIdRead(*m_orderLane, m_orderCancel, m_orderTicket, &ArchiveFetcher::orderRead, settings, nullptr);
}

void ArchiveFetcher::cancelOrder()
{
    // Raising the ticket silences chunks already queued for this thread, which the flag can no
    // longer stop. With read 3 running, the ticket becomes 4, chunks marked 3 no longer match, and
    // the next read gets 5.
    ++m_orderTicket;
    if (m_orderCancel)
        m_orderCancel->store(true);
}

quint64 ArchiveFetcher::search(const ArchiveSettings &settings, const QStringList &terms)
{
    if (!m_searchLane)
        m_searchLane = std::make_unique<Lane>("archive search");
    return startIdRead(*m_searchLane, m_searchCancel, m_searchTicket, &ArchiveFetcher::hitsFound, settings, &terms);
}

void ArchiveFetcher::cancelSearch()
{
    ++m_searchTicket;
    if (m_searchCancel)
        m_searchCancel->store(true);
}

quint64 ArchiveFetcher::startIdRead(Lane &lane, Flag &current, std::atomic<quint64> &ticketOf, Chunk signal,
                                    const ArchiveSettings &settings, const QStringList *terms)
{
    if (current)
        current->store(true);
    // A fresh flag for each read, never the old one reset: an earlier job may still hold that one
    // and must go on seeing true.
    current = std::make_shared<std::atomic<bool>>(false);
    const quint64 ticket = ++ticketOf;
    const bool searching = terms != nullptr;
    lane.post([this, ticket, signal, searching, terms = terms ? *terms : QStringList(), settings, cancelled = current,
               &ticketOf](ArchiveReader &reader) {
        // A job overtaken while it waited in the lane ends here without opening the archive.
        if (cancelled->load())
            return;
        // Sends a chunk back, where it counts only while its read is the current one.
        const auto send = [this, ticket, signal, &ticketOf](QList<qint64> ids, bool last, const QString &error) {
            QMetaObject::invokeMethod(
                this,
                [this, ticket, signal, &ticketOf, ids = std::move(ids), last, error] {
                    // Compared on the receiving thread just before the signal, so a chunk sent
                    // before a cancel but delivered after it is dropped.
                    if (ticket == ticketOf.load())
                        (this->*signal)(ticket, ids, last, error);
                },
                Qt::QueuedConnection);
        };
        QString error;
        if (!reader.open(settings, &error)) {
            send({}, true, error);
            return;
        }
        QList<qint64> chunk;
        chunk.reserve(FirstChunk);
        bool first = true;
        QElapsedTimer sinceSent;
        sinceSent.start();
        qint64 seen = 0;
        const auto take = [&](qint64 id) {
            // An id that meets one of the two size tests is not counted in `seen`. The 256th id
            // thus sends the first chunk with `seen` at 255, and the 257th is the first to read
            // the clock.
            chunk.append(id);
            // The clock is read now and then; a search may find nothing for long.
            if ((first && chunk.size() >= FirstChunk) || chunk.size() >= LargestChunk
                || (++seen % 256 == 0 && !chunk.isEmpty() && sinceSent.elapsed() >= ChunkMilliseconds)) {
                send(std::exchange(chunk, {}), false, QString());
                first = false;
                sinceSent.restart();
            }
        };
        const bool ok = searching ? reader.findTitles(terms, take, cancelled.get(), &error)
                                  : reader.readOrder(take, cancelled.get(), &error);
        // A cancelled read ends without a chunk marked last, so a caller that cancels must not
        // wait for one.
        if (cancelled->load())
            return;
        send(std::move(chunk), true, ok ? QString() : error);
    });
    return ticket;
}

// The pointer leads into m_rows and is good only until the cache next changes; fetch it again
// after rowsArrived, readNow or forget.
const ArchiveRow *ArchiveFetcher::row(qint64 id) const
{
    const auto it = m_rows.constFind(id);
    return it == m_rows.cend() ? nullptr : &it.value();
}

void ArchiveFetcher::request(const ArchiveSettings &settings, const QList<qint64> &ids)
{
    QList<qint64> wanted;
    for (const qint64 id : ids) {
        // Marking the id as pending at once also filters out duplicates within `ids`. When nothing
        // is left to read, no rowsArrived follows.
        if (!m_rows.contains(id) && !m_pending.contains(id)) {
            m_pending.insert(id);
            wanted.append(id);
        }
    }
    if (wanted.isEmpty())
        return;
    if (!m_rowLane)
        m_rowLane = std::make_unique<Lane>("archive rows");
    m_rowLane->post([this, settings, wanted](ArchiveReader &reader) {
        RowCollector sink;
        QString error;
        const bool ok = reader.open(settings, &error) && reader.readRows(wanted, sink, &error);
        QMetaObject::invokeMethod(
            this,
            [this, wanted, rows = std::move(sink.rows), ok, error] {
                // Done after a failure too, so that the ids can be requested again.
                for (const qint64 id : wanted)
                    m_pending.remove(id);
                for (const auto &[id, row] : rows)
                    hold(id, row);
                // An id without a row shows empty rather than being asked for again.
                if (ok) {
                    // The empty row has an empty NEWSID, which is how hold() and markRead() tell
                    // it from a real one.
                    for (const qint64 id : wanted) {
                        if (!m_rows.contains(id))
                            hold(id, ArchiveRow());
                    }
                }
                emit rowsArrived(ok ? QString() : error);
            },
            Qt::QueuedConnection);
    });
}

// A held id counts as success even when its row is the empty one. A request already on its way for
// the same id is left alone, and its row later replaces this one.
bool ArchiveFetcher::readNow(const ArchiveSettings &settings, qint64 id, QString *errorText)
{
    if (m_rows.contains(id))
        return true;
    if (!m_ownReader)
        m_ownReader = std::make_unique<ArchiveReader>();
    RowCollector sink;
    if (!m_ownReader->open(settings, errorText) || !m_ownReader->readRows({id}, sink, errorText))
        return false;
    if (sink.rows.isEmpty())
        return false;
    hold(id, sink.rows.front().second);
    return true;
}

void ArchiveFetcher::hold(qint64 id, ArchiveRow row)
{
    // The row may have been read from the archive before it was marked, so the mark kept here wins
    // over the GELESEN it brings.
    if (m_markedRead.contains(id) && !row.NEWSID.isEmpty())
        row.GELESEN = QStringLiteral("1");
    const auto it = m_rows.find(id);
    if (it != m_rows.end()) {
        // Replacing keeps the id's place in m_arrivals, so each held id stands there exactly once
        // and both containers stay the same size.
        it.value() = std::move(row);
        return;
    }
    m_rows.insert(id, std::move(row));
    m_arrivals.push_back(id);
    // Eviction goes by arrival, not by last use: with 16384 rows held, one new id pushes out the
    // oldest.
    while (m_arrivals.size() > size_t(HeldRows)) {
        m_rows.remove(m_arrivals.front());
        m_arrivals.pop_front();
    }
}

void ArchiveFetcher::markRead(qint64 id)
{
    m_markedRead.insert(id);
    const auto it = m_rows.find(id);
    if (it != m_rows.end() && !it->NEWSID.isEmpty())
        it->GELESEN = QStringLiteral("1");
}

void ArchiveFetcher::forget()
{
    // m_pending stays as it is: ids on their way are not requested a second time, and their job
    // removes them when it reports back.
    m_rows.clear();
    m_arrivals.clear();
    m_markedRead.clear();
}

} // namespace kivo
