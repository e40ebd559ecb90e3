#include "archivereader.h"

#include "archivereaderserver.h"
#include "searchterms.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kivo {

namespace {

// The grid's order; the index on (DATUM desc, NEWSID desc) serves it. A
// title is read up to its first ArchiveReader::TitleCharacters characters: an
// archive written by another program may hold titles of megabytes, which the
// grid, the search and the clipboard would otherwise copy whole.
const char AllRowsStatement[] = "select DATUM, substr(MELDUNG, 1, 1000), GELESEN, LINK, TYP, NEWSID from MELDUNGEN "
                                "order by DATUM desc, NEWSID desc";
const char OrderStatement[] = "select NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc";
const char TitlesStatement[] =
    "select NEWSID, substr(MELDUNG, 1, 1000) from MELDUNGEN order by DATUM desc, NEWSID desc";
const char TitlesByIdStatement[] = "select NEWSID, substr(MELDUNG, 1, 1000) from MELDUNGEN order by NEWSID desc";
const char RowStatement[] =
    "select DATUM, substr(MELDUNG, 1, 1000), GELESEN, LINK, TYP, NEWSID from MELDUNGEN where NEWSID = ?";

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
template<typename Row>
Walk walk(sqlite3 *db, const char *sql, size_t size, const std::atomic<bool> *cancelled, Row row)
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

// Copies the text with A-Z lowered, eight bytes at a time.
void lowerInto(QByteArrayView from, QByteArray &to)
{
    const qsizetype size = from.size();
    if (to.size() < size)
        to.resize(size);
    const char *in = from.data();
    char *out = to.data();
    constexpr quint64 Ones = 0x0101010101010101ULL;
    constexpr quint64 High = 0x8080808080808080ULL;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, in + i, 8);
        const quint64 low7 = word & ~High;
        const quint64 aboveZ = low7 + (0x7f - 'Z') * Ones; // high bit set where low7 > 'Z'
        const quint64 fromA = low7 + (0x80 - 'A') * Ones;  // high bit set where low7 >= 'A'
        const quint64 upper = (fromA ^ aboveZ) & ~word & High;
        word |= upper >> 2;                                // 0x80 >> 2 == 0x20
        std::memcpy(out + i, &word, 8);
    }
    for (; i < size; ++i) {
        const char c = in[i];
        out[i] = c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
    }
}

} // namespace

namespace {

bool isAscii(QByteArrayView text)
{
    constexpr quint64 High = 0x8080808080808080ULL;
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & High)
            return false;
    }
    for (; i < size; ++i) {
        if (uchar(data[i]) >= 0x80)
            return false;
    }
    return true;
}

// Case folds the UTF-8 of a title where that is simple, as
// QString::toCaseFolded does: ASCII, the Latin-1 letters (the German umlauts
// among them) and the general punctuation („“–…). False, with `to` left
// unfinished, for anything else, broken sequences too: those titles are
// decoded.
bool foldSimple(QByteArrayView from, QByteArray &to)
{
    const qsizetype size = from.size();
    if (to.size() < size)
        to.resize(size);
    const auto *in = reinterpret_cast<const uchar *>(from.data());
    char *out = to.data();
    const auto continuation = [](uchar c) { return c >= 0x80 && c <= 0xBF; };
    for (qsizetype i = 0; i < size;) {
        const uchar c = in[i];
        if (c < 0x80) {
            out[i] = c >= 'A' && c <= 'Z' ? char(c | 0x20) : char(c);
            ++i;
        } else if (c == 0xC3 && i + 1 < size && continuation(in[i + 1])) {
            // U+00C0..U+00DE fold to U+00E0..U+00FE, but U+00D7 (×) stays.
            const uchar d = in[i + 1];
            out[i] = char(c);
            out[i + 1] = char(d >= 0x80 && d <= 0x9E && d != 0x97 ? d + 0x20 : d);
            i += 2;
        } else if (c == 0xC2 && i + 1 < size && continuation(in[i + 1]) && in[i + 1] != 0xB5) {
            // U+0080..U+00BF stay, but the micro sign folds to μ.
            out[i] = char(c);
            out[i + 1] = char(in[i + 1]);
            i += 2;
        } else if (c == 0xE2 && i + 2 < size && in[i + 1] == 0x80 && continuation(in[i + 2])) {
            // U+2000..U+203F: spaces, dashes, quotes; none folds.
            out[i] = char(c);
            out[i + 1] = char(in[i + 1]);
            out[i + 2] = char(in[i + 2]);
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

TitleMatcher::TitleMatcher(const QStringList &terms)
{
    for (const QString &term : terms) {
        if (term.isEmpty())
            continue;
        m_terms.append(term);
        m_needles.append(term.toUtf8());
        // A term UTF-8 cannot hold unchanged (a lone surrogate) is only ever
        // tested on decoded titles.
        m_bytesTell = m_bytesTell && QString::fromUtf8(m_needles.last()) == term;
    }
    std::stable_sort(m_needles.begin(), m_needles.end(),
                     [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
}

bool TitleMatcher::holdsNeedles(qsizetype size) const
{
    const char *folded = m_folded.constData();
    for (const QByteArray &needle : m_needles) {
        if (!memmem(folded, size_t(size), needle.constData(), size_t(needle.size())))
            return false;
    }
    return true;
}

bool TitleMatcher::matches(QByteArrayView title)
{
    if (m_terms.isEmpty())
        return true;
    if (m_bytesTell && isAscii(title)) {
        lowerInto(title, m_folded);
        return holdsNeedles(title.size());
    }
    if (m_bytesTell && foldSimple(title, m_folded))
        return holdsNeedles(title.size());
    return titleMatches(QString::fromUtf8(title), m_terms);
}

ArchiveReader::ArchiveReader()
    : m_db(nullptr, &sqlite3_close)
{
}

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::open(const ArchiveSettings &settings, QString *errorText)
{
    const auto refuse = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (settings.onServer())
        return openServer(settings, errorText);
    m_server.reset();
    if (settings.driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) != 0) {
        close();
        return refuse(QStringLiteral("Das Archiv kann mit diesem Datenbanktreiber nicht gelesen werden."));
    }
    const QString path = settings.databasePath();
    if (m_db && path == m_path)
        return true;
    close();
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
    m_path = path;
    return true;
}

void ArchiveReader::close()
{
    m_server.reset();
    m_db.reset();
    m_path.clear();
}

bool ArchiveReader::failed(QString *errorText) const
{
    if (errorText) {
        *errorText = m_db ? QStringLiteral("Das Archiv konnte nicht gelesen werden: %1")
                                .arg(QString::fromUtf8(sqlite3_errmsg(m_db.get())))
                          : QStringLiteral("Das Archiv ist nicht geöffnet.");
    }
    return false;
}

bool ArchiveReader::readAll(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled, QString *errorText)
{
    if (m_server)
        return m_server->readAll(sink, cancelled, errorText);
    if (!m_db)
        return failed(errorText);
    const Walk result = walk(m_db.get(), AllRowsStatement, sizeof(AllRowsStatement), cancelled, [&sink](sqlite3_stmt *row) {
        sink.row(rawRow(row));
        return true;
    });
    return result != Walk::Failed || failed(errorText);
}

bool ArchiveReader::readOrder(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled,
                              QString *errorText)
{
    if (m_server)
        return m_server->readOrder(id, cancelled, errorText);
    if (!m_db)
        return failed(errorText);
    const Walk result = walk(m_db.get(), OrderStatement, sizeof(OrderStatement), cancelled, [&id](sqlite3_stmt *row) {
        id(sqlite3_column_int64(row, 0));
        return true;
    });
    return result != Walk::Failed || failed(errorText);
}

bool ArchiveReader::readRows(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText)
{
    if (m_server)
        return m_server->readRows(ids, sink, errorText);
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

bool ArchiveReader::findTitles(const QStringList &terms, const std::function<void(qint64)> &hit,
                               const std::atomic<bool> *cancelled, QString *errorText)
{
    if (m_server)
        return m_server->findTitles(terms, hit, cancelled, errorText);
    if (!m_db)
        return failed(errorText);
    TitleMatcher matcher(terms);
    if (matcher.matchesEverything())
        return readOrder(hit, cancelled, errorText);
    const ReadTransaction transaction(m_db.get());
    if (!transaction.isOpen())
        return failed(errorText);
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
