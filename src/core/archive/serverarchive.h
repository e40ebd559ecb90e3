#pragma once

#include "archivebackend.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <memory>

namespace kivo {

// The archive on a PostgreSQL server (driver QPSQL) that several tickers
// share. A batch's headlines are collected and stored a few hundred at a
// time, in one statement each. A connection broken by a restart or the
// network is made anew once for the statement that found it broken.
class ServerArchive final : public ArchiveBackend
{
public:
    ServerArchive(const ArchiveSettings &settings, const QString &connectionName);

    bool open(QString *errorText, ArchiveStore::FileCheck check) override;
    bool archiveHeadline(QChar typeLetter, const QString &meldung, const QString &link, QString *failure) override;
    void beginBatch() override;
    bool inBatch() const override { return m_inBatch; }
    void endBatch(QString *failure) override;
    qint64 copyRows(const QList<CopiedRow> &rows, QString *errorText) override;
    bool connectionLost() const override { return m_lost; }
    SearchIndexBuilder *searchIndexBuilder() override { return m_indexBuilder.get(); }

    // Whether the server can be reached, by a connection of its own (see ArchiveStore::findDamage).
    static QString findProblem(const ArchiveSettings &settings, bool *checked);

protected:
    bool prepareReadState(QSqlQuery &query, const QString &meldung) override;
    QString listAllStatement() const override;
    bool retried(const std::function<bool(QString *)> &attempt, const QString &lead, QString *errorText) override;

private:
    bool prepareSchema(QString *errorText);
    // The trigram index of the titles (extension pg_trgm), inside the
    // schema's transaction, for an archive new or still small. A server where
    // the user may not add the extension goes without, with a line in the
    // log: the search then has the server walk the titles by its patterns.
    void addTrigramIndex();
    // For an archive that grew large without the trigram index, or has one
    // left invalid by an ended build: the builder that makes it on a
    // thread and a connection of its own (see serverindex.h).
    void prepareIndexBuild();
    // Stores the waiting headlines in one statement, in one transaction that
    // holds the table's write lock: ids follow on from the highest, a title
    // already there (or twice in the list) is skipped. Returns how many rows
    // went in, or -1 with the error.
    int storeWaiting(QSqlError *error);
    // The short status text of a failure to archive, such as "Archiv: Server nicht erreichbar".
    QString failureStatus(const QSqlError &error) const;
    // After a failed statement: true when the connection had broken (a
    // restart, the network) and a new one is made, so that the statement can
    // be tried once more. False when the connection still works, or when no
    // new one could be made (checkConnection() then finds it lost).
    bool connectionRenewed();
    // After a failed statement: when the server is no longer there, the
    // connection is lost, with the headlines waiting.
    void checkConnection();

    struct Waiting
    {
        QString type, title, link;
    };
    QList<Waiting> m_waiting;
    bool m_inBatch = false;
    bool m_lost = false;
    // The batch's date, ISO.
    QString m_batchDay;
    // The server process of the index build's connection, while it has one.
    std::atomic<int> m_indexBackend{0};
    std::unique_ptr<SearchIndexBuilder> m_indexBuilder;
};

} // namespace kivo
