/*
 * Reads the archive's rows, order and titles from a PostgreSQL server over a connection that the
 * reader owns. open() makes the connection and has to come before the reads. A public read wraps
 * its sink or callback so that a delivery is noted, then passes the matching "Once" method to
 * retried(), which may run it again on a renewed connection if nothing was delivered. Failures
 * pass through failed(), which marks the reader broken until renewed() succeeds, and serves()
 * reports that state. A cancelled read counts as a success with fewer rows.
 */
#include "serverarchivereader.h"

#include "searchindex.h"
#include "titlematcher.h"

#include "archivebackend.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kivo {

namespace {

// The grid's order; the index on (DATUM desc, NEWSID desc) serves it. DATUM
// comes as the file holds it, an ISO date; a title up to its first
// ArchiveReader::TitleCharacters characters, as from the file.
const char AllRowsStatement[] = "select to_char(DATUM, 'YYYY-MM-DD'), substr(MELDUNG, 1, 1000), GELESEN, LINK, TYP, "
                                "NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc";
// The order in two parts: the first rows one by one, the others as one text.
constexpr int FirstOrderRows = 2000;
// The limit here, the offset in the next statement and FirstOrderRows must stay the same number. A
// smaller limit would make a full first part look like the end of the table; a larger offset would
// drop ids between the two parts.
const char FirstOrderStatement[] = "select NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc limit 2000";
// With exactly 2000 rows in the table this yields an empty text, from which readOrderOnce() takes
// no id.
const char RestOrderStatement[]
    = "select array_to_string(array(select NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc offset 2000), ',')";
const char TitlesStatement[]
    = "select NEWSID, substr(MELDUNG, 1, 1000) from MELDUNGEN order by DATUM desc, NEWSID desc";
// The result has no order of its own, and an id given twice yields one row; readRowsOnce()
// restores both from its list. The cast needs ids that fit in 32 bits, or the whole statement
// fails.
const char RowsStatement[] = "select to_char(DATUM, 'YYYY-MM-DD'), substr(MELDUNG, 1, 1000), GELESEN, LINK, TYP, "
                             "NEWSID from MELDUNGEN where NEWSID = any(cast(? as integer[]))";

// A null pointer means that the read can't be cancelled. Relaxed order is enough, since no other
// data is read on the strength of the flag.
bool isCancelled(const std::atomic<bool> *cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// One row of a query over the row statements, in UTF-8 while it lives.
class RowText
{
public:
    explicit RowText(const QSqlQuery &query)
    {
        // The positions follow the select lists of AllRowsStatement and RowsStatement: 0 to 4 are
        // texts, 5 is NEWSID. A change to either list has to be made in both and here.
        for (int column = 0; column < 5; ++column)
            m_text[column] = query.value(column).toString().toUtf8();
        m_row.DATUM = m_text[0];
        m_row.MELDUNG = m_text[1];
        m_row.GELESEN = m_text[2];
        m_row.LINK = m_text[3];
        m_row.TYP = m_text[4];
        m_row.NEWSID = query.value(5).toLongLong();
    }
    const ArchiveStore::RawRow &row() const { return m_row; }
    // The views point into m_text, whose data stays put when the object moves.

private:
    QByteArray m_text[5];
    ArchiveStore::RawRow m_row;
};

// Hands the rows on and notes whether any went out.
class CountingSink : public ArchiveStore::RowSink
{
public:
    explicit CountingSink(ArchiveStore::RowSink &sink)
        : m_sink(sink)
    {
    }
    void row(const ArchiveStore::RawRow &row) override
    {
        delivered = true;
        m_sink.row(row);
    }
    // retried() holds a reference to this flag and reads it after a failed attempt: once a row is
    // out, a second attempt would hand it out again.
    bool delivered = false;

private:
    ArchiveStore::RowSink &m_sink;
};

} // namespace

ServerArchiveReader::ServerArchiveReader(const ArchiveSettings &settings, const ArchiveServer &server)
    : m_settings(settings)
    , m_server(server)
    , m_connectionName(newArchiveConnectionName())
{
}

ServerArchiveReader::~ServerArchiveReader()
{
    // The order matters: Qt wants no QSqlDatabase handle left when a connection is removed, so the
    // member is emptied first. If open() was never called, there is nothing to close.
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool ServerArchiveReader::open(QString *errorText)
{
    m_db = QSqlDatabase::addDatabase(ArchiveSettings::ServerDriver, m_connectionName);
    m_server.configure(m_db);
    if (m_db.open()) {
        // The setting belongs to the server session, so renewed() has to repeat it. Its result is
        // ignored, as the reads don't depend on it.
        QSqlQuery quiet(m_db);
        quiet.exec(QStringLiteral("set client_min_messages to error"));
        return true;
    }
    return failed(m_db.lastError().text(), errorText);
}

bool ServerArchiveReader::serves(const ArchiveSettings &settings) const
{
    return !m_broken && settings.dataSource == m_settings.dataSource && settings.password == m_settings.password;
}

// Returns false in every case, so that callers can return its result directly. The flag is set for
// a faulty statement as well as for a broken connection.
bool ServerArchiveReader::failed(const QString &driverText, QString *errorText)
{
    // A connection that failed once is made anew with the next open().
    m_broken = true;
    if (errorText)
        *errorText = QStringLiteral("Das Archiv konnte nicht gelesen werden: %1")
                         .arg(maskArchiveSecrets(m_settings, driverText.trimmed()));
    return false;
}

bool ServerArchiveReader::readAllOnce(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled,
                                      QString *errorText)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(AllRowsStatement)))
        return failed(query.lastError().text(), errorText);
    // The temporary RowText lives until the call returns, so a sink has to copy whatever it keeps
    // of the row.
    while (!isCancelled(cancelled) && query.next())
        sink.row(RowText(query).row());
    // next() returns false at the end and on an error alike; the query's error tells them apart.
    if (query.lastError().isValid())
        return failed(query.lastError().text(), errorText);
    return true;
}

bool ServerArchiveReader::readOrderOnce(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled,
                                        QString *errorText)
{
    // The first screen's ids come row by row, at once; the rest as one
    // value: a million rows through the driver one by one took twice as
    // long as the server's own work. Both reads see one state of the table.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Under the default isolation, a headline stored between the two reads would shift the offset:
    // the row at place 2000 would move to 2001 and come out twice.
    if (!query.exec(QStringLiteral("begin transaction isolation level repeatable read, read only")))
        return failed(query.lastError().text(), errorText);
    // Every exit after the begin goes through here, or the connection would stay in the
    // transaction for later reads. The error text is taken before the commit runs, and after a
    // failed statement PostgreSQL turns the commit into a rollback.
    const auto end = [&](bool ok) {
        QSqlQuery(m_db).exec(QStringLiteral("commit"));
        return ok;
    };
    if (!query.exec(QString::fromLatin1(FirstOrderStatement)))
        return end(failed(query.lastError().text(), errorText));
    int first = 0;
    while (!isCancelled(cancelled) && query.next()) {
        id(query.value(0).toLongLong());
        ++first;
    }
    if (query.lastError().isValid())
        return end(failed(query.lastError().text(), errorText));
    // Fewer rows than the limit means that the table has no more, so the second statement is
    // spared.
    if (first < FirstOrderRows || isCancelled(cancelled))
        return end(true);
    if (!query.exec(QString::fromLatin1(RestOrderStatement)) || !query.next())
        return end(failed(query.lastError().text(), errorText));
    const QString rest = query.value(0).toString();
    query.finish();
    qint64 value = 0;
    bool inNumber = false;
    // Splits the text without a list of substrings. From "17,5" the digits build 1, then 17; the
    // comma hands out 17 and resets the value, and 5 is left for after the loop.
    for (const QChar c : rest) {
        if (c.isDigit()) {
            value = value * 10 + c.digitValue();
            inNumber = true;
        } else if (inNumber) {
            id(value);
            value = 0;
            inNumber = false;
            if (isCancelled(cancelled))
                return end(true);
        }
    }
    // The last number has no comma behind it. The check also keeps an empty text from handing out
    // an id of 0.
    if (inNumber)
        id(value);
    return end(true);
}

bool ServerArchiveReader::readRowsOnce(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText)
{
    if (ids.isEmpty())
        return true;
    // The ids as one array literal: numbers only.
    QString list = QStringLiteral("{");
    // Ids 5 and 9 give "{5,9}"; a size above 1 means that a number already follows the brace.
    for (const qint64 id : ids) {
        if (list.size() > 1)
            list += QLatin1Char(',');
        list += QString::number(id);
    }
    list += QLatin1Char('}');
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(RowsStatement)))
        return failed(query.lastError().text(), errorText);
    query.addBindValue(list);
    if (!query.exec())
        return failed(query.lastError().text(), errorText);
    // All rows are collected before the first is handed on, so a connection that breaks during the
    // fetch has delivered nothing and the read can be repeated.
    QHash<qint64, RowText> rows;
    while (query.next()) {
        RowText row(query);
        const qint64 id = row.row().NEWSID;
        rows.insert(id, std::move(row));
    }
    if (query.lastError().isValid())
        return failed(query.lastError().text(), errorText);
    // Rows go out in the order of the ids asked for, repeated ids included; an id without a row is
    // skipped silently.
    for (const qint64 id : ids) {
        const auto found = rows.constFind(id);
        if (found != rows.constEnd())
            sink.row(found->row());
    }
    return true;
}

bool ServerArchiveReader::findTitlesOnce(const QStringList &terms, const std::function<void(qint64)> &hit,
                                         const std::atomic<bool> *cancelled, QString *errorText)
{
    TitleMatcher matcher(terms);
    // Terms that exclude nothing need no titles, so the quicker read of the order serves them.
    if (matcher.matchesEverything())
        return readOrderOnce(hit, cancelled, errorText);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // The server hands out only the rows that hold every run of the terms
    // (through its trigram index where it has one); the matcher decides.
    const QStringList patterns = searchindex::serverPatterns(terms);
    // Without patterns, or on a server that can't take them, all titles are fetched and the
    // matcher alone filters them.
    if (!patterns.isEmpty() && takesPatterns()) {
        QString statement = QStringLiteral("select NEWSID, substr(MELDUNG, 1, 1000) from MELDUNGEN where ");
        // Two patterns give "MELDUNG ~ ? and MELDUNG ~ ?", with the values bound below in the same
        // order. The server tests the whole title, but the matcher sees its first 1000 characters,
        // so a run found further back doesn't make a hit by itself.
        for (qsizetype i = 0; i < patterns.size(); ++i)
            statement += i == 0 ? QStringLiteral("MELDUNG ~ ?") : QStringLiteral(" and MELDUNG ~ ?");
        statement += QStringLiteral(" order by DATUM desc, NEWSID desc");
        if (!query.prepare(statement))
            return failed(query.lastError().text(), errorText);
        for (const QString &pattern : patterns)
            query.addBindValue(pattern);
        if (!query.exec())
            return failed(query.lastError().text(), errorText);
    } else if (!query.exec(QString::fromLatin1(TitlesStatement))) {
        return failed(query.lastError().text(), errorText);
    }
    while (!isCancelled(cancelled) && query.next()) {
        if (matcher.matches(query.value(1).toString().toUtf8()))
            hit(query.value(0).toLongLong());
    }
    if (query.lastError().isValid())
        return failed(query.lastError().text(), errorText);
    return true;
}

bool ServerArchiveReader::takesPatterns()
{
    // Asked once per reader. If the question fails, the value stays at -1: this search does
    // without patterns and the next one asks again.
    if (m_utf8Server < 0) {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("select current_setting('server_encoding')")) || !query.next())
            return false;
        m_utf8Server = query.value(0).toString().compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    return m_utf8Server == 1;
}

bool ServerArchiveReader::renewed()
{
    if (m_db.isOpen()) {
        // An answer to the probe means that the connection works and the statement itself was at
        // fault, so a repeat is pointless.
        QSqlQuery probe(m_db);
        if (probe.exec(QStringLiteral("select 1")))
            return false;
    }
    m_db.close();
    if (!m_db.open())
        return false;
    QSqlQuery quiet(m_db);
    quiet.exec(QStringLiteral("set client_min_messages to error"));
    // failed() set this during the first attempt; left set, serves() would turn down a reader that
    // works again.
    m_broken = false;
    return true;
}

// `delivered` has to be a reference: the read changes it while it runs, and a copy taken at the
// call would still say false after rows went out.
template<typename Read> bool ServerArchiveReader::retried(Read read, const bool &delivered, QString *errorText)
{
    QString failure;
    if (read(&failure))
        return true;
    // A server restarted since the last read: once more on a new connection,
    // unless rows went out already.
    if (!delivered && renewed()) {
        // The first error stays in the local text and is dropped here, so the caller sees an error
        // only if the second attempt fails too, and then that one's.
        failure.clear();
        if (read(&failure))
            return true;
    }
    if (errorText)
        *errorText = failure;
    return false;
}

bool ServerArchiveReader::readAll(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled, QString *errorText)
{
    CountingSink counted(sink);
    return retried([&](QString *failure) { return readAllOnce(counted, cancelled, failure); }, counted.delivered,
                   errorText);
}

bool ServerArchiveReader::readOrder(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled,
                                    QString *errorText)
{
    // Once an id of the first part is out, a failure in the second part is reported and not
    // retried.
    bool delivered = false;
    const std::function<void(qint64)> counted = [&](qint64 value) {
        delivered = true;
        id(value);
    };
    return retried([&](QString *failure) { return readOrderOnce(counted, cancelled, failure); }, delivered, errorText);
}

bool ServerArchiveReader::readRows(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText)
{
    CountingSink counted(sink);
    return retried([&](QString *failure) { return readRowsOnce(ids, counted, failure); }, counted.delivered, errorText);
}

bool ServerArchiveReader::findTitles(const QStringList &terms, const std::function<void(qint64)> &hit,
                                     const std::atomic<bool> *cancelled, QString *errorText)
{
    // Only hits count as delivered: a connection that breaks after many titles without a match
    // still allows a second attempt.
    bool delivered = false;
    const std::function<void(qint64)> counted = [&](qint64 value) {
        delivered = true;
        hit(value);
    };
    return retried([&](QString *failure) { return findTitlesOnce(terms, counted, cancelled, failure); }, delivered,
                   errorText);
}

} // namespace kivo
