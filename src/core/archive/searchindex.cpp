#include "searchindex.h"

#include <QChar>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QThread>

#include <sqlite3.h>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>

namespace kivo {

namespace searchindex {

namespace {

// Whether the row with this id is in the index now (see the header).
#define KIVO_INDEXED(id) "exists (select 1 from SUCHINDEX where " id " <= STAND or " id " > ZIEL)"

const char InsertTrigger[]
    = "CREATE TRIGGER IF NOT EXISTS MELDUNGEN_SUCHE_NEU AFTER INSERT ON MELDUNGEN "
      "WHEN " KIVO_INDEXED(
          "new.NEWSID") " BEGIN "
                        "INSERT INTO MELDUNGEN_SUCHE (rowid, MELDUNG) VALUES (new.NEWSID, new.MELDUNG); END";
const char DeleteTrigger[] = "CREATE TRIGGER IF NOT EXISTS MELDUNGEN_SUCHE_WEG AFTER DELETE ON MELDUNGEN "
                             "WHEN " KIVO_INDEXED(
                                 "old.NEWSID") " BEGIN "
                                               "INSERT INTO MELDUNGEN_SUCHE (MELDUNGEN_SUCHE, rowid, MELDUNG) "
                                               "VALUES ('delete', old.NEWSID, old.MELDUNG); END";
// The old title leaves the index before the new one comes in; the
// condition for the new row is read after the old one is gone, which
// changes nothing of SUCHINDEX.
const char UpdateTrigger[] = "CREATE TRIGGER IF NOT EXISTS MELDUNGEN_SUCHE_NEU_GESETZT AFTER UPDATE OF NEWSID, MELDUNG "
                             "ON MELDUNGEN BEGIN "
                             "INSERT INTO MELDUNGEN_SUCHE (MELDUNGEN_SUCHE, rowid, MELDUNG) "
                             "SELECT 'delete', old.NEWSID, old.MELDUNG WHERE " KIVO_INDEXED(
                                 "old.NEWSID") "; "
                                               "INSERT INTO MELDUNGEN_SUCHE (rowid, MELDUNG) "
                                               "SELECT new.NEWSID, new.MELDUNG WHERE " KIVO_INDEXED(
                                                   "new.NEWSID") "; END";

#undef KIVO_INDEXED

// One batch of the build: the rows after STAND up to ZIEL, at most `limit` of them.
const char StateStatement[] = "select STAND, ZIEL from SUCHINDEX";
const char BatchEndStatement[] = "select count(*), max(NEWSID) from (select NEWSID from MELDUNGEN "
                                 "where NEWSID > ?1 and NEWSID <= ?2 order by NEWSID limit ?3)";
const char BatchStatement[] = "insert into MELDUNGEN_SUCHE (rowid, MELDUNG) select NEWSID, MELDUNG from MELDUNGEN "
                              "where NEWSID > ?1 and NEWSID <= ?2";
const char AdvanceStatement[] = "update SUCHINDEX set STAND = ?1";

using Db = std::unique_ptr<sqlite3, int (*)(sqlite3 *)>;
using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;

Statement prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        raw = nullptr;
    }
    return Statement(raw, &sqlite3_finalize);
}

// Runs a prepared statement to its end; false on an error.
bool runToEnd(sqlite3_stmt *statement)
{
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) { }
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

void appendQuoted(QByteArray &expression, const QString &run)
{
    if (!expression.isEmpty())
        expression += " AND ";
    expression += '"';
    expression += run.toUtf8().replace('"', "\"\"");
    expression += '"';
}

} // namespace

QStringList schemaStatements()
{
    return {
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS MELDUNGEN_SUCHE USING fts5(MELDUNG, content='MELDUNGEN', "
                       "content_rowid='NEWSID', tokenize='trigram')"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS SUCHINDEX (STAND INTEGER NOT NULL, ZIEL INTEGER NOT NULL)"),
        // Every row there is now waits for the build; every later one is
        // indexed as it comes.
        QStringLiteral("INSERT INTO SUCHINDEX (STAND, ZIEL) SELECT 0, coalesce(max(NEWSID), 0) FROM MELDUNGEN "
                       "WHERE NOT EXISTS (SELECT 1 FROM SUCHINDEX)"),
        QString::fromLatin1(InsertTrigger),
        QString::fromLatin1(DeleteTrigger),
        QString::fromLatin1(UpdateTrigger),
    };
}

bool foldsAlike(char32_t c)
{
    // Checked against SQLite's folding for every character by the tests. The
    // control characters are left out: the index may take them, but a
    // search is better off without them in its expression.
    if (c < 0x20 || c == 0x7f)
        return false;
    return c < 0x250 // Latin, with the German umlauts and ß
           || (c >= 0x2000 && c < 0x2070) // general punctuation: „“–…
           || (c >= 0x20a0 && c < 0x20c0); // currency signs: €
}

QStringList narrowingRuns(const QStringList &terms)
{
    QStringList runs;
    for (const QString &term : terms) {
        QString run;
        qsizetype runLength = 0; // in characters, as the trigrams count
        const auto endRun = [&] {
            if (runLength >= 3)
                runs.append(run);
            run.clear();
            runLength = 0;
        };
        const QList<uint> characters = term.toUcs4();
        for (const uint c : characters) {
            if (foldsAlike(c) && QChar::toCaseFolded(c) == c) {
                run.append(QChar(char16_t(c))); // below U+FFFF: one UTF-16 unit
                ++runLength;
            } else {
                endRun();
            }
        }
        endRun();
    }
    return runs;
}

QByteArray matchExpression(const QStringList &terms)
{
    QByteArray expression;
    for (const QString &run : narrowingRuns(terms))
        appendQuoted(expression, run);
    return expression;
}

namespace {

// Every character that Unicode case folding turns into each character that
// folds alike, the character itself not among them (U+212A KELVIN SIGN for k).
const QHash<char32_t, QList<char32_t>> &foldedFrom()
{
    static const QHash<char32_t, QList<char32_t>> table = [] {
        QHash<char32_t, QList<char32_t>> from;
        for (char32_t c = 0; c < 0x110000; ++c) {
            const char32_t folded = QChar::toCaseFolded(c);
            if (folded != c && foldsAlike(folded))
                from[folded].append(c);
        }
        return from;
    }();
    return table;
}

void appendEscaped(QString &pattern, char32_t c)
{
    pattern += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
}

} // namespace

QStringList serverPatterns(const QStringList &terms)
{
    const QHash<char32_t, QList<char32_t>> &from = foldedFrom();
    QStringList patterns;
    for (const QString &run : narrowingRuns(terms)) {
        QString pattern;
        for (const QChar c : run) {
            const auto others = from.constFind(c.unicode());
            if (others == from.constEnd()) {
                appendEscaped(pattern, c.unicode());
                continue;
            }
            pattern += QLatin1Char('[');
            appendEscaped(pattern, c.unicode());
            for (const char32_t other : *others)
                appendEscaped(pattern, other);
            pattern += QLatin1Char(']');
        }
        patterns.append(pattern);
    }
    return patterns;
}

} // namespace searchindex

SearchIndexBuilder::SearchIndexBuilder(const QString &path, QObject *parent)
    : SearchIndexBuilder([path](const std::atomic<bool> &stop, int pauseMs, const std::function<void(int)> &progress,
                                QString *errorText) { return run(path, stop, pauseMs, progress, errorText); },
                         parent)
{
}

SearchIndexBuilder::SearchIndexBuilder(Work work, QObject *parent)
    : QObject(parent)
    , m_work(std::move(work))
{
}

SearchIndexBuilder::~SearchIndexBuilder()
{
    m_stop = true;
    if (!m_thread)
        return;
    while (m_interrupt && !m_thread->isFinished()) {
        m_interrupt();
        m_thread->wait(50);
    }
    m_thread->wait();
}

bool SearchIndexBuilder::isRunning() const
{
    return m_building;
}

void SearchIndexBuilder::start()
{
    if (m_building)
        return;
    if (m_thread)
        m_thread->wait(); // ended already, up to its last instructions
    m_stop = false;
    m_building = true;
    const int pauseMs = m_pauseMs;
    m_thread.reset(QThread::create([this, pauseMs] {
        // Behind the window and every other program: the build may take minutes.
        setpriority(PRIO_PROCESS, id_t(gettid()), 5);
        QString errorText;
        const auto report = [this](int percent) {
            QMetaObject::invokeMethod(
                this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
        };
        const bool complete = m_work(m_stop, pauseMs, report, &errorText);
        if (!m_stop) {
            QMetaObject::invokeMethod(
                this,
                [this, complete, errorText] {
                    m_building = false;
                    emit finished(complete, errorText);
                },
                Qt::QueuedConnection);
        }
    }));
    m_thread->setObjectName(QStringLiteral("Suchindex"));
    m_thread->start();
}

bool SearchIndexBuilder::run(const QString &path, const std::atomic<bool> &stop, int pauseMs,
                             const std::function<void(int)> &progress, QString *errorText)
{
    using namespace searchindex;
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const Db db(raw, &sqlite3_close);
    const auto failed = [&](const char *what) {
        if (errorText) {
            *errorText = QStringLiteral("Der Suchindex des Archivs „%1“ konnte nicht aufgebaut werden (%2): %3")
                             .arg(QDir::toNativeSeparators(path), QString::fromLatin1(what),
                                  QString::fromUtf8(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc)));
        }
        if (db && !sqlite3_get_autocommit(db.get()))
            sqlite3_exec(db.get(), "rollback", nullptr, nullptr, nullptr);
        return false;
    };
    if (rc != SQLITE_OK)
        return failed("open");
    // The window writes between the batches; it waits for at most one.
    sqlite3_busy_timeout(db.get(), 10000);
    const Statement state = prepare(db.get(), StateStatement);
    const Statement batchEnd = prepare(db.get(), BatchEndStatement);
    const Statement batch = prepare(db.get(), BatchStatement);
    const Statement advance = prepare(db.get(), AdvanceStatement);
    if (!state || !batchEnd || !batch || !advance)
        return failed("prepare");
    while (!stop) {
        if (sqlite3_exec(db.get(), "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed("begin");
        if (sqlite3_step(state.get()) != SQLITE_ROW)
            return failed("state");
        const qint64 done = sqlite3_column_int64(state.get(), 0);
        const qint64 goal = sqlite3_column_int64(state.get(), 1);
        sqlite3_reset(state.get());
        if (done >= goal) {
            sqlite3_exec(db.get(), "commit", nullptr, nullptr, nullptr);
            progress(100);
            return true;
        }
        sqlite3_bind_int64(batchEnd.get(), 1, done);
        sqlite3_bind_int64(batchEnd.get(), 2, goal);
        sqlite3_bind_int(batchEnd.get(), 3, BatchRows);
        if (sqlite3_step(batchEnd.get()) != SQLITE_ROW)
            return failed("batch");
        const qint64 rows = sqlite3_column_int64(batchEnd.get(), 0);
        // The last batch reaches the goal, whatever ids are missing before it.
        const qint64 upTo = rows < BatchRows ? goal : sqlite3_column_int64(batchEnd.get(), 1);
        sqlite3_reset(batchEnd.get());
        sqlite3_bind_int64(batch.get(), 1, done);
        sqlite3_bind_int64(batch.get(), 2, upTo);
        sqlite3_bind_int64(advance.get(), 1, upTo);
        if (!runToEnd(batch.get()) || !runToEnd(advance.get()))
            return failed("insert");
        if (sqlite3_exec(db.get(), "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed("commit");
        progress(int(upTo * 100 / goal));
        if (pauseMs > 0)
            QThread::msleep(ulong(pauseMs));
    }
    return false;
}

} // namespace kivo
