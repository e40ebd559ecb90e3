#pragma once

#include "archivebackend.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>

#include <memory>

#include "searchindex.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kivo {

// The archive in a local SQLite file (driver QSQLITE), which several programs
// may share. Headlines are stored through SQLite's own statements on the
// driver's connection; the journal is written ahead (WAL) and copied back by
// checkpoints on a worker.
class FileArchive final : public ArchiveBackend
{
public:
    // Each checkpoint started on a worker joins `workerCheckpoints`.
    FileArchive(const ArchiveSettings &settings, const QString &connectionName, int checkpointPages,
                QList<QFuture<void>> &workerCheckpoints);
    ~FileArchive() override;

    bool open(QString *errorText, ArchiveStore::FileCheck check) override;
    bool archiveHeadline(QChar typeLetter, const QString &meldung, const QString &link, QString *failure) override;
    void beginBatch() override;
    bool inBatch() const override { return m_inBatch; }
    void endBatch(QString *failure) override;
    qint64 copyRows(const QList<CopiedRow> &rows, QString *errorText) override;
    bool isKeptIn(const QString &file) const override;
    SearchIndexBuilder *searchIndexBuilder() override { return m_indexBuilder.get(); }

    // SQLite's quick check on a read-only connection of its own (see ArchiveStore::findDamage).
    static QString findDamage(const ArchiveSettings &settings, bool *checked);

protected:
    bool prepareReadState(QSqlQuery &query, const QString &meldung) override;
    QString listAllStatement() const override;

private:
    // The short status text of a failure to archive, such as "Archiv: Datenträger voll".
    static QString failureStatus(const QSqlError &error);
    bool prepareSchema(QString *errorText);
    // Makes the builder when the search index is not complete yet.
    bool noteSearchIndex(QString *errorText);
    bool checkFile(const QString &path, QString *errorText);
    // The first finding of SQLite's quick check, empty when the file is sound;
    // false (with the driver's text) when the check itself could not run.
    static bool quickCheck(QSqlDatabase &db, QString *finding, QString *errorText);
    // BEGIN IMMEDIATE, COMMIT or ROLLBACK; the driver's error on failure.
    bool control(const QString &statement, QSqlError *error);
    bool prepareArchiving(QSqlError *error);
    // Inserts the headline unless its title is known: one statement for a
    // known title, two for a new one.
    bool storeHeadline(QChar typeLetter, const QString &meldung, const QString &link, bool *inserted, QSqlError *error);
    // The highest id plus one, into m_nextId.
    bool readNextId(QSqlError *error);

    // SQLite calls it after each commit into the journal; it starts a
    // checkpoint on a worker when the journal has grown enough.
    static int walCommitted(void *archive, sqlite3 *db, const char *name, int pages);
    static void checkpoint(const ArchiveSettings &settings);
    void startCheckpoint(const std::function<void()> &done);

    struct FinalizeStatement
    {
        void operator()(sqlite3_stmt *statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;
    // The statements of archiveHeadline on the driver's own SQLite connection,
    // compiled once per connection (a refresh runs them hundreds of times).
    // They must be gone before the connection closes.
    Statement m_findTitle, m_maxId, m_insert;
    // The id of the next new headline, counted up with each insert. Only
    // valid while this connection holds the write lock (no other program can
    // insert meanwhile); 0 until read from the file inside the transaction.
    qint64 m_nextId = 0;
    const int m_checkpointPages;
    QList<QFuture<void>> &m_workerCheckpoints;
    bool m_checkpointRunning = false;
    // Opened in WAL mode with its schema in place: the journal is this
    // connection's to write, and its close leaves it to a last checkpoint.
    bool m_journalWritten = false;
    // The batch's transaction is open.
    bool m_inBatch = false;
    // The batch's date, ISO, in UTF-8.
    QByteArray m_batchDay;
    // Receives the end of a checkpoint; it goes with the archive.
    QObject m_checkpointContext;
    // Builds the search index of an archive made before it; none once complete.
    std::unique_ptr<SearchIndexBuilder> m_indexBuilder;
};

} // namespace kivo
