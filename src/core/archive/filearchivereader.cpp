#include "filearchivereader.h"

#include "searchindex.h"
#include "titlematcher.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace kivo {

namespace {

// The grid's order; the index on (DATUM desc, NEWSID desc) serves it. A
// title is read up to its first ArchiveReader::TitleCharacters characters: an
// archive written by another program may hold titles of megabytes, which the
// grid, the search and the clipboard would otherwise copy whole.
const char AllRowsStatement[] = "select DATUM, substr(MELDUNG, 1, 1000), GELESEN, LINK, TYP, NEWSID from MELDUNGEN "
                                "order by DATUM desc, NEWSID desc";
const char OrderStatement[] = "select NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc";
const char TitlesStatement[]
    = "select NEWSID, substr(MELDUNG, 1, 1000) from MELDUNGEN order by DATUM desc, NEWSID desc";
const char TitlesByIdStatement[] = "select NEWSID, substr(MELDUNG, 1, 1000) from MELDUNGEN order by NEWSID desc";
const char RowStatement[]
    = "select DATUM, substr(MELDUNG, 1, 1000), GELESEN, LINK, TYP, NEWSID from MELDUNGEN where NEWSID = ?";

// The rows the search index names for an expression, by falling id, with
// their dates: the grid's order is made of the hits alone afterwards. The
// index goes first; it hands out its ids in order, and each row is looked
// up by its id.
const char IndexedTitlesStatement[]
    = "select m.NEWSID, m.DATUM, substr(m.MELDUNG, 1, 1000) from MELDUNGEN_SUCHE s cross join MELDUNGEN m "
      "on m.NEWSID = s.rowid where MELDUNGEN_SUCHE match ?1 order by s.rowid desc";

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;

Statement prepare(sqlite3 *db, const char *sql, size_t size)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, int(size), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        raw = nullptr;
    }
    return Statement(raw, &sqlite3_finalize);
}

// Text of a column; null gives "". Valid until the next step.
QByteArrayView text(sqlite3_stmt *statement, int column)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return data ? QByteArrayView(data, sqlite3_column_bytes(statement, column)) : QByteArrayView("", 0);
}

// A read transaction: the statements inside it see one state of the file.
class ReadTransaction
{
public:
    explicit ReadTransaction(sqlite3 *db)
        : m_db(db)
        , m_open(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK)
    {
    }
    ~ReadTransaction()
    {
        if (m_open)
            sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;
    bool isOpen() const { return m_open; }

private:
    sqlite3 *m_db;
    bool m_open;
};

bool isCancelled(const std::atomic<bool> *cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

enum class Walk { Done, Stopped, Failed };

// Steps through the rows of a statement, handing each to `row`, until the
// last, a cancel, or `row` saying no more (false).
template<typename Row> Walk walk(sqlite3 *db, const char *sql, size_t size, const std::atomic<bool> *cancelled, Row row)
{
    const Statement statement = prepare(db, sql, size);
    if (!statement)
        return Walk::Failed;
    for (;;) {
        if (isCancelled(cancelled))
            return Walk::Stopped;
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE)
            return Walk::Done;
        if (rc != SQLITE_ROW)
            return Walk::Failed;
        if (!row(statement.get()))
            return Walk::Stopped;
    }
}

// The row a statement of the six columns stands on.
ArchiveStore::RawRow rawRow(sqlite3_stmt *statement)
{
    ArchiveStore::RawRow row;
    row.DATUM = text(statement, 0);
    row.MELDUNG = text(statement, 1);
    row.GELESEN = text(statement, 2);
    row.LINK = text(statement, 3);
    row.TYP = text(statement, 4);
    row.NEWSID = sqlite3_column_int64(statement, 5);
    return row;
}

} // namespace

FileArchiveReader::FileArchiveReader(const QString &path)
    : m_db(nullptr, &sqlite3_close)
    , m_path(path)
{
}

bool FileArchiveReader::serves(const ArchiveSettings &settings) const
{
    return !settings.onServer() && settings.databasePath() == m_path;
}

bool FileArchiveReader::open(QString *errorText)
{
    const auto refuse = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    const QString &path = m_path;
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, &sqlite3_close);
    if (rc != SQLITE_OK) {
        return refuse(QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden: %2")
                          .arg(QDir::toNativeSeparators(path),
                               QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))));
    }
    // A writer holds the file only for the moment of a commit.
    sqlite3_busy_timeout(db.get(), 2000);
    m_db = std::move(db);
    return true;
}

bool FileArchiveReader::failed(QString *errorText) const
{
    if (errorText) {
        *errorText = m_db ? QStringLiteral("Das Archiv konnte nicht gelesen werden: %1")
                                .arg(QString::fromUtf8(sqlite3_errmsg(m_db.get())))
                          : QStringLiteral("Das Archiv ist nicht geöffnet.");
    }
    return false;
}

bool FileArchiveReader::readAll(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled, QString *errorText)
{
    if (!m_db)
        return failed(errorText);
    const Walk result = walk(m_db.get(), AllRowsStatement, sizeof(AllRowsStatement), cancelled,
                             [&sink](sqlite3_stmt *row) {
                                 sink.row(rawRow(row));
                                 return true;
                             });
    return result != Walk::Failed || failed(errorText);
}

bool FileArchiveReader::readOrder(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled,
                                  QString *errorText)
{
    if (!m_db)
        return failed(errorText);
    const Walk result = walk(m_db.get(), OrderStatement, sizeof(OrderStatement), cancelled, [&id](sqlite3_stmt *row) {
        id(sqlite3_column_int64(row, 0));
        return true;
    });
    return result != Walk::Failed || failed(errorText);
}

bool FileArchiveReader::readRows(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText)
{
    if (!m_db)
        return failed(errorText);
    const Statement statement = prepare(m_db.get(), RowStatement, sizeof(RowStatement));
    if (!statement)
        return failed(errorText);
    // One read transaction: the rows come from one state of the file.
    const ReadTransaction transaction(m_db.get());
    if (!transaction.isOpen())
        return failed(errorText);
    bool ok = true;
    for (const qint64 id : ids) {
        sqlite3_reset(statement.get());
        sqlite3_bind_int64(statement.get(), 1, id);
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE)
            continue;
        if (rc != SQLITE_ROW) {
            ok = failed(errorText);
            break;
        }
        sink.row(rawRow(statement.get()));
    }
    sqlite3_reset(statement.get());
    return ok;
}

bool FileArchiveReader::indexComplete() const
{
    // A file without the index (made before it, or read-only and never
    // opened by the ticker since) fails to prepare the statement.
    const Statement complete = prepare(m_db.get(), searchindex::CompleteStatement,
                                       sizeof(searchindex::CompleteStatement));
    return complete && sqlite3_step(complete.get()) == SQLITE_ROW;
}

namespace {

// A hit of the index's search with what the grid's order asks of its row:
// DATUM as SQLite sorts it (by its storage class first, then the value; a
// text byte by byte), then the id. The texts of all hits lie in one pool:
// a search may have hundreds of thousands of hits.
struct DatedHit
{
    qint64 id = 0;
    qint64 whole = 0;
    double real = 0;
    quint32 offset = 0, length = 0; // the text in the pool
    quint8 storageClass = 0; // null, number, text, blob: SQLite's order of them
    bool integer = false;
};

DatedHit datedHit(sqlite3_stmt *row, QByteArray &pool)
{
    DatedHit hit;
    hit.id = sqlite3_column_int64(row, 0);
    switch (sqlite3_column_type(row, 1)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        hit.storageClass = 1;
        hit.integer = true;
        hit.whole = sqlite3_column_int64(row, 1);
        hit.real = double(hit.whole);
        break;
    case SQLITE_FLOAT:
        hit.storageClass = 1;
        hit.real = sqlite3_column_double(row, 1);
        break;
    default: {
        hit.storageClass = sqlite3_column_type(row, 1) == SQLITE_BLOB ? 3 : 2;
        const auto *data = static_cast<const char *>(sqlite3_column_blob(row, 1));
        hit.offset = quint32(pool.size());
        hit.length = quint32(sqlite3_column_bytes(row, 1));
        pool.append(data, hit.length);
        break;
    }
    }
    return hit;
}

// Whether a comes before b in the grid: the later date first, then the higher id.
struct GridOrder
{
    const QByteArray &pool;
    bool operator()(const DatedHit &a, const DatedHit &b) const
    {
        if (a.storageClass != b.storageClass)
            return a.storageClass > b.storageClass;
        if (a.storageClass == 1) {
            if (a.integer && b.integer) {
                if (a.whole != b.whole)
                    return a.whole > b.whole;
            } else if (a.real != b.real) {
                return a.real > b.real;
            }
        } else if (a.storageClass >= 2) {
            // Byte by byte, then the longer: SQLite's BINARY collation.
            const QByteArrayView x(pool.constData() + a.offset, a.length);
            const QByteArrayView y(pool.constData() + b.offset, b.length);
            const int order = std::memcmp(x.data(), y.data(), size_t(std::min(x.size(), y.size())));
            if (order != 0)
                return order > 0;
            if (x.size() != y.size())
                return x.size() > y.size();
        }
        return a.id > b.id;
    }
};

} // namespace

bool FileArchiveReader::findIndexed(const QByteArray &expression, TitleMatcher &matcher,
                                    const std::function<void(qint64)> &hit, const std::atomic<bool> *cancelled,
                                    QString *errorText)
{
    const Statement indexed = prepare(m_db.get(), IndexedTitlesStatement, sizeof(IndexedTitlesStatement));
    if (!indexed
        || sqlite3_bind_text(indexed.get(), 1, expression.constData(), int(expression.size()), SQLITE_STATIC)
               != SQLITE_OK)
        return failed(errorText);
    // The rows come by falling id; the grid's order mostly is that order
    // already, and the sort below finds so at once.
    std::vector<DatedHit> hits;
    QByteArray pool;
    for (;;) {
        if (isCancelled(cancelled))
            return true;
        const int rc = sqlite3_step(indexed.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return failed(errorText);
        // The index holds every row with the terms' trigrams; the matcher
        // decides, as it does for every title walked.
        if (matcher.matches(text(indexed.get(), 2)))
            hits.push_back(datedHit(indexed.get(), pool));
    }
    const GridOrder order{pool};
    if (!std::is_sorted(hits.begin(), hits.end(), order))
        std::sort(hits.begin(), hits.end(), order);
    for (const DatedHit &found : hits) {
        if (isCancelled(cancelled))
            return true;
        hit(found.id);
    }
    return true;
}

bool FileArchiveReader::findTitles(const QStringList &terms, const std::function<void(qint64)> &hit,
                                   const std::atomic<bool> *cancelled, QString *errorText)
{
    if (!m_db)
        return failed(errorText);
    TitleMatcher matcher(terms);
    if (matcher.matchesEverything())
        return readOrder(hit, cancelled, errorText);
    const ReadTransaction transaction(m_db.get());
    if (!transaction.isOpen())
        return failed(errorText);
    const QByteArray expression = searchindex::matchExpression(terms);
    if (!expression.isEmpty() && indexComplete())
        return findIndexed(expression, matcher, hit, cancelled, errorText);
    // The grid's order goes through the date index and looks up every title
    // in the table. When that order is simply the ids falling, as it is in an
    // archive written day after day, a plain walk through the table gives the
    // same rows in the same order at half the cost. The index alone tells.
    bool idsFalling = true;
    qint64 previous = std::numeric_limits<qint64>::max();
    const Walk order = walk(m_db.get(), OrderStatement, sizeof(OrderStatement), cancelled, [&](sqlite3_stmt *row) {
        const qint64 id = sqlite3_column_int64(row, 0);
        idsFalling = id < previous;
        previous = id;
        return idsFalling;
    });
    if (order == Walk::Failed)
        return failed(errorText);
    if (isCancelled(cancelled))
        return true;
    const Walk titles = walk(m_db.get(), idsFalling ? TitlesByIdStatement : TitlesStatement,
                             idsFalling ? sizeof(TitlesByIdStatement) : sizeof(TitlesStatement), cancelled,
                             [&](sqlite3_stmt *row) {
                                 if (matcher.matches(text(row, 1)))
                                     hit(sqlite3_column_int64(row, 0));
                                 return true;
                             });
    return titles != Walk::Failed || failed(errorText);
}

} // namespace kivo
