#pragma once

// What the archive store asks of the place the archive is kept in: the
// local SQLite file (FileArchive) or a PostgreSQL server (ServerArchive).

#include "archivestore.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

class QSqlError;
class QSqlQuery;

namespace kivo {

class SearchIndexBuilder;

// A name for a new QtSql connection of the archive's, unique in the program.
QString newArchiveConnectionName();

class ArchiveBackend
{
public:
    ArchiveBackend(const ArchiveSettings &settings, const QString &connectionName);
    // Ends the connection.
    virtual ~ArchiveBackend();
    ArchiveBackend(const ArchiveBackend &) = delete;
    ArchiveBackend &operator=(const ArchiveBackend &) = delete;

    // Connects and prepares the schema; false with the driver's text (or a German one).
    virtual bool open(QString *errorText, ArchiveStore::FileCheck check) = 0;

    // Stores the headline (its title with apostrophes replaced) unless the
    // title is archived already; true only when a row was inserted. A
    // failure sets *failure to its short status text (see ArchiveStore::endBatch).
    virtual bool archiveHeadline(QChar typeLetter, const QString &meldung, const QString &link, QString *failure) = 0;
    // The batch of ArchiveStore::beginBatch(); whether its transaction (or
    // collection) is under way.
    virtual void beginBatch() = 0;
    virtual bool inBatch() const = 0;
    // Ends the batch; a failure sets *failure.
    virtual void endBatch(QString *failure) = 0;

    // See ArchiveStore::copyRows.
    virtual qint64 copyRows(const QList<CopiedRow> &rows, QString *errorText) = 0;
    virtual bool isKeptIn(const QString &) const { return false; }
    // The builder of a search index still to be completed, not started yet; none when there is nothing to build.
    virtual SearchIndexBuilder *searchIndexBuilder() { return nullptr; }

    // After a failed call: the connection is gone for good, and the store
    // closes so that the next open makes a new one.
    virtual bool connectionLost() const { return false; }

    bool readState(const QString &meldung, ArchiveStore::ReadState *state, QString *errorText);
    bool markRead(int newsId, QString *errorText);
    bool listAll(const std::function<void(const ArchiveRow &)> &row, QString *errorText);

protected:
    // The statement that reads GELESEN and NEWSID for a title, prepared and bound.
    virtual bool prepareReadState(QSqlQuery &query, const QString &meldung) = 0;
    // Every row, newest first, DATUM as an ISO date.
    virtual QString listAllStatement() const = 0;
    // Runs the statements of `attempt` (false with the driver's text); on
    // failure the text follows the German lead (with %1 for it). A server
    // tries once more on a new connection.
    virtual bool retried(const std::function<bool(QString *)> &attempt, const QString &lead, QString *errorText);

    // A password never reaches the user in the driver's words.
    bool fail(const QString &text, QString *errorText) const;
    bool queryFailed(const QSqlQuery &query, QString *errorText) const;
    bool exec(QSqlQuery &query, const QString &statement, QString *errorText);
    // Ends the connection and forgets it; every copy of the handle must be gone.
    void dropConnection();

    // Field by name as text (null gives "") or as integer (null or no row gives 0).
    static QString fieldText(const QSqlQuery &query, const QString &name);
    static int fieldInt(const QSqlQuery &query, const QString &name);

    const ArchiveSettings m_settings;
    const QString m_connectionName;
    QSqlDatabase m_db;
};

} // namespace kivo
