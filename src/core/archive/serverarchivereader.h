#pragma once

#include "archivereader.h"
#include "archiveserver.h"

#include <QSqlDatabase>

namespace kivo {

// The archive's reads on a PostgreSQL server, for ArchiveReader: the same
// rows in the same order as from the file.
class ServerArchiveReader final : public ArchiveReader::Source
{
public:
    ServerArchiveReader(const ArchiveSettings &settings, const ArchiveServer &server);
    ~ServerArchiveReader();
    ServerArchiveReader(const ServerArchiveReader &) = delete;
    ServerArchiveReader &operator=(const ServerArchiveReader &) = delete;

    bool open(QString *errorText) override;
    // Whether this reader serves these settings, and its connection has not failed.
    bool serves(const ArchiveSettings &settings) const override;

    bool readAll(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled, QString *errorText) override;
    bool readOrder(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled,
                   QString *errorText) override;
    bool readRows(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText) override;
    bool findTitles(const QStringList &terms, const std::function<void(qint64)> &hit,
                    const std::atomic<bool> *cancelled, QString *errorText) override;

private:
    bool takesPatterns();
    bool failed(const QString &driverText, QString *errorText);
    // After a failed read: true when the connection had broken (a restart,
    // the network) and a new one is made.
    bool renewed();
    // Runs `read`, and once more on a renewed connection when it failed
    // before it delivered anything.
    template<typename Read> bool retried(Read read, const bool &delivered, QString *errorText);

    // Each read once, on the connection as it is.
    bool readAllOnce(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled, QString *errorText);
    bool readOrderOnce(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled, QString *errorText);
    bool readRowsOnce(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText);
    bool findTitlesOnce(const QStringList &terms, const std::function<void(qint64)> &hit,
                        const std::atomic<bool> *cancelled, QString *errorText);

    ArchiveSettings m_settings;
    ArchiveServer m_server;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_broken = false;
    // Whether the server keeps its texts in UTF-8, so that a search's
    // patterns can name any character; -1 until asked.
    int m_utf8Server = -1;
};

} // namespace kivo
