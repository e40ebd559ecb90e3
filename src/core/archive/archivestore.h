#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "archivesettings.h"

namespace kivo {

class ArchiveBackend;

// One archived headline; every field read as text (null gives "").
struct ArchiveRow
{
    QString DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID;
};

// One headline copied into the archive, with its own read mark: DATUM as an
// ISO date (anything else stores none).
struct CopiedRow
{
    QString title, link, type, read, day;
};

// The archive of every listed headline (table MELDUNGEN) with its read mark:
// a local file that several programs may share, or a PostgreSQL server that
// several tickers share. Which of the two is chosen when it opens, from the
// settings' driver (FileArchive, ServerArchive). Used on the GUI thread.
class ArchiveStore : public QObject
{
    Q_OBJECT
public:
    explicit ArchiveStore(QObject *parent = nullptr);
    // Closes the connection without emitting signals.
    ~ArchiveStore() override;

    // Takes effect at the next open.
    void setSettings(const ArchiveSettings &settings);
    bool isOpen() const;

    // Opens the connection; does nothing (returns true) when it is open. On
    // failure returns false with the driver's error text (or a German text
    // where the driver gives none); the connection then stays closed and no
    // signal is emitted. Creates the schema on first open.
    // SQLite's quick check runs first, before anything is written: a damaged
    // file fails with archiveDamagedText() followed by SQLite's first finding,
    // and is left exactly as it was. The check reads the whole file.
    // With FileCheck::Skip the quick check is left out: for a file that
    // findDamage() has just found sound.
    enum class FileCheck { Run, Skip };
    bool open(QString *errorText = nullptr, FileCheck check = FileCheck::Run);
    // The quick check alone, on a read-only connection of its own, so that it
    // can run on a worker thread: a million headlines take the check half a
    // second, and seconds when the file is not in the system's cache. Returns
    // the text open() would fail with for a damaged file, or an empty text
    // when the file is sound. *checked says whether the check could run at
    // all (not for a missing file or driver); open() then has to check itself.
    // For the archive on a server: whether it can be reached, by a connection
    // of its own; the driver's text when not (*checked then true as well).
    static QString findDamage(const ArchiveSettings &settings, bool *checked = nullptr);
    // Whether an archive that could not be reached is tried again on its own
    // and keeps what waits for it: a server may come back; a file that
    // failed stays failed until the user acts.
    static bool comesBack(const ArchiveSettings &settings);
    // A file not made yet: the first open makes it, with nothing to check before.
    static bool notMadeYet(const ArchiveSettings &settings);
    // Ends the connection; emits Disconnect and AfterDisconnect when it was open.
    void close();

    // Stores the headline unless its title (after the apostrophe replacement)
    // is archived already. Never lets an error escape and never shows anything;
    // returns true only when a row was inserted.
    bool ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link);
    // Groups the ArchiveHeadline calls up to endBatch() into one transaction,
    // so that a refresh of thousands of headlines commits once; each headline
    // still succeeds or fails on its own. When the archive is closed or the
    // write lock cannot be had, every headline commits alone as usual.
    void beginBatch();
    // Commits the batch. Returns a short German status text for the first
    // failure to archive since beginBatch() (a headline, its commit or the
    // batch's commit), such as "Archiv: Datenträger voll"; empty when every
    // headline went in or was archived already.
    QString endBatch();

    // Stores rows copied from another archive in one transaction, each with
    // its own read mark and date; a title already there, or repeated in the
    // list, is skipped, and the others get the next ids in their order.
    // Returns how many went in, or -1 with the driver's text (nothing of the
    // rows then went in).
    qint64 copyRows(const QList<CopiedRow> &rows, QString *errorText = nullptr);
    // Whether the archive is kept in this file.
    bool isKeptIn(const QString &file) const;

    // Read flag and id of the row whose MELDUNG equals the title (apostrophes
    // replaced the same way).
    struct ReadState
    {
        bool found = false;
        int GELESEN = 0;
        int NEWSID = 0;
    };
    bool readState(const QString &title, ReadState *state, QString *errorText = nullptr);
    bool markRead(int newsId, QString *errorText = nullptr);
    // Every row, newest first; calls `row` for each. On an error stops and
    // returns false; rows delivered stay delivered.
    bool listAll(const std::function<void(const ArchiveRow &)> &row, QString *errorText = nullptr);

    // One row read straight from SQLite (ArchiveReader): the texts as stored, in UTF-8 (null gives an
    // empty text, a null NEWSID 0). Valid only during the call.
    struct RawRow
    {
        QByteArrayView DATUM, MELDUNG, GELESEN, LINK, TYP;
        qint64 NEWSID = 0;
    };
    class RowSink
    {
    public:
        virtual ~RowSink() = default;
        virtual void row(const RawRow &row) = 0;
    };
    // Every ' becomes ´ (U+00B4).
    static QString replaceApostrophes(QString title);

    // A checkpoint copies the journal back into the file once it holds this
    // many pages. It costs two syncs however few pages it copies, and each
    // new headline dirties one random page of the title index: every 4000
    // pages (about 16 MiB of journal) instead of SQLite's 1000 spreads the
    // syncs over four times as many headlines.
    static constexpr int CheckpointPages = 4000;
    // Tests make it small. With 0 the checkpoints run inside the commits, as
    // SQLite's own do: for a thread without an event loop. Takes effect at
    // the next open.
    void setCheckpointPages(int pages) { m_checkpointPages = pages; }

    // Whether the search index of the file is still being built (the
    // search then walks every title).
    bool buildingSearchIndex() const;
    // A pause between the build's batches, for tests that watch the build.
    // Takes effect at the next open.
    void setSearchIndexPause(int milliseconds) { m_searchIndexPause = milliseconds; }

signals:
    void AfterConnect();
    void AfterDisconnect();
    // When the connection ends (close() emits it before AfterDisconnect).
    void Disconnect();
    // The search index of an archive made before it is being built: how far, 0 to 100.
    void searchIndexProgress(int percent);
    // The build ended: the index is complete, or a German text says why not.
    void searchIndexFinished(bool complete, const QString &errorText);

private:
    // Drops the backend without a word.
    void dropConnection();
    // Keeps the first failure of a batch.
    void noteFailure(const QString &status);
    // After a failed call: a connection that is gone for good (a server no
    // longer there) is closed, with its signals, so that the next open makes
    // a new one.
    void closeWhenLost();
    bool requireOpen(QString *errorText) const;

    ArchiveSettings m_settings;
    const QString m_connectionName;
    // The file or the server, chosen when the archive opens; none while closed.
    std::unique_ptr<ArchiveBackend> m_backend;
    int m_checkpointPages = CheckpointPages;
    int m_searchIndexPause = 0;
    // The checkpoints of the file on workers, the one its close started
    // among them; the store waits for them when it goes, so that no worker
    // touches the file after its owner has gone.
    QList<QFuture<void>> m_workerCheckpoints;
    // Between beginBatch() and endBatch(), with or without the transaction.
    bool m_batchBegun = false;
    QString m_batchFailure;
};

} // namespace kivo
