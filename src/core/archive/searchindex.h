#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace kivo {

// The file archive's index of title substrings: an FTS5 table with the
// trigram tokenizer (MELDUNGEN_SUCHE) over MELDUNGEN's titles, keyed by
// NEWSID, with the titles themselves left in MELDUNGEN. Triggers keep it
// with every insert, delete and change of a title, from this program or
// any other. An archive made before the index gets it afterwards in
// batches; SUCHINDEX remembers how far: a row is indexed when its NEWSID is
// at most STAND or above ZIEL (the highest id when the index was made). The
// index is complete once STAND has reached ZIEL.
//
// The index only narrows the rows a search looks at: every row it names is
// still tested by the TitleMatcher, so the hits are those of the plain walk.
namespace searchindex {

// The statements that add the index to an archive, inside the caller's
// write transaction. They index nothing yet: that is the builder's work.
QStringList schemaStatements();

// Whether the index answers for every row: a statement that gives 1 when
// it does (and nothing, or fails, when the file has no index).
inline constexpr char CompleteStatement[] = "select 1 from SUCHINDEX where STAND >= ZIEL";

// The FTS5 expression for the terms, empty when none of them can narrow
// the search (then every title is walked). A term adds each of its runs of
// at least three characters that the index folds as the matcher does, each
// quoted as an FTS5 string; a row must hold all of them. Bound as a
// parameter, never spliced into a statement.
QByteArray matchExpression(const QStringList &terms);
// The runs of at least three characters of the terms that fold alike (see
// foldsAlike): what the index can narrow by. A row must hold each of them.
QStringList narrowingRuns(const QStringList &terms);
// For the server's trigram index (pg_trgm): a regular expression per run,
// each character as an escape, in brackets with every character that folds
// into it. The server's own folding plays no part: a row matches exactly
// when its title holds the run as the matcher folds.
QStringList serverPatterns(const QStringList &terms);
// Whether a character of a term is folded alike by the matcher (Unicode
// case folding of the title) and by the index (SQLite's own folding):
// every character that folds to it folds to the same in both.
bool foldsAlike(char32_t c);

} // namespace searchindex

// Builds the index of an archive made before it, on a thread of its own at
// a lower priority (nice 5). For the file one batch of rows per
// transaction, so that the ticker can be ended at any moment and the next
// start goes on where this one stopped; for a server the work it is given.
// The archive goes on being written meanwhile; the search walks the titles
// until the index is complete.
class SearchIndexBuilder : public QObject
{
    Q_OBJECT
public:
    // The build on the thread: true when the index is complete; reports how
    // far it is through `progress`, and ends soon once `stop` is set.
    using Work = std::function<bool(const std::atomic<bool> &stop, int pauseMs,
                                    const std::function<void(int)> &progress, QString *errorText)>;

    // Rows per transaction: a batch holds the write lock for a few tens of
    // milliseconds (some 25 µs a title), which the window's archiving waits for.
    static constexpr int BatchRows = 1000;

    explicit SearchIndexBuilder(const QString &path, QObject *parent = nullptr);
    explicit SearchIndexBuilder(Work work, QObject *parent = nullptr);
    // Stops the thread after its current batch and waits for it.
    ~SearchIndexBuilder() override;

    // Called (on the owner's thread) while the destructor waits for the
    // work, every 50 ms until it has ended: for work that waits on a server
    // and must be interrupted there.
    void setInterrupt(std::function<void()> interrupt) { m_interrupt = std::move(interrupt); }

    // Starts the thread; it ends by itself once the index is complete.
    void start();
    // Pauses between the batches, for tests and benchmarks that watch the
    // build; 0 by default.
    void setPause(int milliseconds) { m_pauseMs = milliseconds; }
    // From start() until finished() has been emitted.
    bool isRunning() const;

signals:
    // How far the index is, 0 to 100, after each batch (100 when complete);
    // -1 while it is being built without a measure of how far.
    void progress(int percent);
    // The build ended: complete, or failed with a German text.
    void finished(bool complete, const QString &errorText);

private:
    // The thread's work; reports through queued calls on this object.
    static bool run(const QString &path, const std::atomic<bool> &stop, int pauseMs,
                    const std::function<void(int)> &progress, QString *errorText);

    const Work m_work;
    std::function<void()> m_interrupt;
    std::atomic<bool> m_stop{false};
    int m_pauseMs = 0;
    // From start() until finished() is emitted.
    bool m_building = false;
    std::unique_ptr<QThread> m_thread;
};

} // namespace kivo
