#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace kivo {

class IniDocument;

// The archive's own settings, in section ARCHIVE of data/setup.ini (the program
// reads them, never writes them).
struct ArchiveSettings
{
    static inline const QString Section = QStringLiteral("ARCHIVE");
    // Key "Data Source"; relative paths are below AppPaths::homeFolder().
    QString dataSource = QStringLiteral("data/KivoVorlix.sqlite");
    // Key "Driver".
    QString driver = QStringLiteral("QSQLITE");
    // Key "Password"; handed to drivers that take one. Never shown, printed or logged.
    QString password = QStringLiteral("quillbard");

    // The two drivers the archive works with: a local file, or a PostgreSQL
    // server that several tickers share (dataSource is then a connection URI).
    static inline const QString FileDriver = QStringLiteral("QSQLITE");
    static inline const QString ServerDriver = QStringLiteral("QPSQL");

    // Empty or missing values keep the defaults.
    static ArchiveSettings fromIni(const IniDocument &ini);
    // The database file: dataSource, below the home folder when relative.
    QString databasePath() const;
    // The driver as Qt names it: Qt's driver names are upper case, and a
    // setup.ini may spell them in any case ("qpsql").
    QString driverName() const { return canonicalDriverName(driver); }
    static QString canonicalDriverName(const QString &name) { return name.trimmed().toUpper(); }
    // Whether the archive works with the driver: a file or a server.
    static bool isSupportedDriver(const QString &name)
    {
        const QString canonical = canonicalDriverName(name);
        return canonical == FileDriver || canonical == ServerDriver;
    }
    bool onServer() const { return driverName() == ServerDriver; }
};

// One archived headline; every field read as text (null gives "").
struct ArchiveRow
{
    QString DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID;
};

// The local archive of every listed headline (table MELDUNGEN) with its read
// mark. Used on the GUI thread; several programs may share one file.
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
    // Tests make it small.
    void setCheckpointPages(int pages) { m_checkpointPages = pages; }

signals:
    void AfterConnect();
    void AfterDisconnect();
    // When the connection ends (close() emits it before AfterDisconnect).
    void Disconnect();

private:
    // SQLite calls it after each commit into the journal; it starts a
    // checkpoint on a worker when the journal has grown enough.
    static int walCommitted(void *store, sqlite3 *db, const char *name, int pages);
    static void checkpoint(const ArchiveSettings &settings);

    bool openConnection(QString *errorText, FileCheck check);
    bool prepareSchema(QString *errorText);
    void dropConnection();
    bool fail(const QString &text, QString *errorText) const;
    bool queryFailed(const QSqlQuery &query, QString *errorText) const;
    bool exec(QSqlQuery &query, const QString &statement, QString *errorText);
    bool requireOpen(QString *errorText) const;
    // BEGIN IMMEDIATE, COMMIT or ROLLBACK; the driver's error on failure.
    bool control(const QString &statement, QSqlError *error);
    bool prepareArchiving(QSqlError *error);
    // Inserts the headline unless its title is known: one statement for a
    // known title, two for a new one.
    bool storeHeadline(QChar typeLetter, const QString &meldung, const QString &link, bool *inserted,
                       QSqlError *error);
    // The highest id plus one, into m_nextId.
    bool readNextId(QSqlError *error);
    bool checkFile(const QString &path, QString *errorText);
    // The first finding of SQLite's quick check, empty when the file is sound;
    // false (with the driver's text) when the check itself could not run.
    static bool quickCheck(QSqlDatabase &db, QString *finding, QString *errorText);
    // Keeps the first failure of a batch.
    void noteFailure(const QSqlError &error);

    // The archive on a PostgreSQL server (archiveonserver.cpp).
    static QString findServerProblem(const ArchiveSettings &settings, bool *checked);
    bool openServer(QString *errorText);
    bool prepareServerSchema(QString *errorText);
    // Stores the waiting headlines in one statement, in one transaction that
    // holds the table's write lock: ids follow on from the highest, a title
    // already there (or twice in the list) is skipped. Returns how many rows
    // went in, or -1 with the error.
    int storeOnServer(QSqlError *error);
    bool archiveOnServer(QChar typeLetter, const QString &title, const QString &link);
    // After a failed statement: when the server is no longer there, the
    // connection is closed (with its signals), so that the next open makes a
    // new one.
    void checkServerConnection();
    // After a failed statement on the server: true when the connection had
    // broken (a restart, the network) and a new one is made, so that the
    // statement can be tried once more. False when the connection still works,
    // or when no new one could be made (checkServerConnection() then closes
    // the store).
    bool connectionRenewed();
    // Runs the statements of `attempt` (false with the driver's text), and
    // once more when the connection was renewed; on failure the text follows
    // the German lead (with %1 for it).
    bool retried(const std::function<bool(QString *)> &attempt, const QString &lead, QString *errorText);
    struct Waiting
    {
        QString type, title, link;
    };
    QList<Waiting> m_waiting;
    bool m_onServer = false;
    QString failureStatus(const QSqlError &error) const;

    // Field by name as text (null gives "") or as integer (null or no row gives 0).
    static QString fieldText(const QSqlQuery &query, const QString &name);
    static int fieldInt(const QSqlQuery &query, const QString &name);

    ArchiveSettings m_settings;
    const QString m_connectionName;
    QSqlDatabase m_db;
    struct FinalizeStatement
    {
        void operator()(sqlite3_stmt *statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;
    // The statements of ArchiveHeadline on the driver's own SQLite connection,
    // compiled once per connection (a refresh runs them hundreds of times).
    // They must be gone before the connection closes.
    Statement m_findTitle, m_maxId, m_insert;
    // The id of the next new headline, counted up with each insert. Only
    // valid while this connection holds the write lock (no other program can
    // insert meanwhile); 0 until read from the file inside the transaction.
    qint64 m_nextId = 0;
    bool m_open = false;
    int m_checkpointPages = CheckpointPages;
    bool m_checkpointRunning = false;
    // The batch's transaction is open.
    bool m_inBatch = false;
    // Between beginBatch() and endBatch(), with or without the transaction.
    bool m_batchBegun = false;
    QString m_batchFailure;
    // The batch's date, ISO, in UTF-8.
    QByteArray m_batchDay;
};

} // namespace kivo
