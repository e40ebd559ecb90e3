#pragma once

#include "archivereader.h"

#include <memory>

struct sqlite3;

namespace kivo {

class TitleMatcher;

// The archive's reads from the file, on a read-only SQLite connection of their own.
class FileArchiveReader final : public ArchiveReader::Source
{
public:
    explicit FileArchiveReader(const QString &path);

    bool serves(const ArchiveSettings &settings) const override;
    bool open(QString *errorText) override;
    bool readAll(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled, QString *errorText) override;
    bool readOrder(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled,
                   QString *errorText) override;
    bool readRows(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText) override;
    bool findTitles(const QStringList &terms, const std::function<void(qint64)> &hit,
                    const std::atomic<bool> *cancelled, QString *errorText) override;

private:
    bool failed(QString *errorText) const;
    // Whether the search index answers for every row (inside a read transaction).
    bool indexComplete() const;
    // The hits among the rows the search index names for the expression.
    bool findIndexed(const QByteArray &expression, TitleMatcher &matcher, const std::function<void(qint64)> &hit,
                     const std::atomic<bool> *cancelled, QString *errorText);

    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> m_db;
    const QString m_path;
};

} // namespace kivo
