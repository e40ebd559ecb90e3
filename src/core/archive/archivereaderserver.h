#pragma once

// The archive's reads on a PostgreSQL server, for ArchiveReader: the same
// rows in the same order as from the file.

#include "archivereader.h"
#include "archiveserver.h"

#include <QSqlDatabase>

namespace kivo {

class ArchiveReader::ServerReader
{
public:
    ServerReader(const ArchiveSettings &settings, const ArchiveServer &server);
    ~ServerReader();
    ServerReader(const ServerReader &) = delete;
    ServerReader &operator=(const ServerReader &) = delete;

    bool open(QString *errorText);
    // Whether this reader serves these settings, and its connection has not failed.
    bool serves(const ArchiveSettings &settings) const;

    bool readAll(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled, QString *errorText);
    bool readOrder(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled, QString *errorText);
    bool readRows(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText);
    bool findTitles(const QStringList &terms, const std::function<void(qint64)> &hit,
                    const std::atomic<bool> *cancelled, QString *errorText);

private:
    bool failed(const QString &driverText, QString *errorText);

    ArchiveSettings m_settings;
    ArchiveServer m_server;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_broken = false;
};

} // namespace kivo
