#pragma once

#include "archivestore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace kivo {

// A read-only connection of its own to the archive, so that a worker thread
// can read while the window's store goes on writing: to the file
// (FileArchiveReader) or to the server (ServerArchiveReader), chosen when it
// opens. Every read gives the rows in the grid's order: newest first, then
// the higher id. Reads stop early, and succeed, once `cancelled` is set.
class ArchiveReader
{
public:
    // A title is read up to this many characters; the search looks at them alone.
    static constexpr int TitleCharacters = 1000;

    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // Opens the archive the settings name, when it is not open on it already.
    bool open(const ArchiveSettings &settings, QString *errorText = nullptr);
    void close();
    bool isOpen() const { return m_source != nullptr; }

    // Every row.
    bool readAll(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled = nullptr,
                 QString *errorText = nullptr);
    // The NEWSID of every row.
    bool readOrder(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled = nullptr,
                   QString *errorText = nullptr);
    // The rows with the given ids, in the order of the ids; an id without a
    // row is left out.
    bool readRows(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText = nullptr);
    // The NEWSID of every row whose title holds every term.
    bool findTitles(const QStringList &terms, const std::function<void(qint64)> &hit,
                    const std::atomic<bool> *cancelled = nullptr, QString *errorText = nullptr);

    // The reads of one backend.
    class Source
    {
    public:
        virtual ~Source() = default;
        // Whether it reads the archive these settings name, on a connection that works.
        virtual bool serves(const ArchiveSettings &settings) const = 0;
        virtual bool open(QString *errorText) = 0;
        virtual bool readAll(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled, QString *errorText) = 0;
        virtual bool readOrder(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled,
                               QString *errorText)
            = 0;
        virtual bool readRows(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText) = 0;
        virtual bool findTitles(const QStringList &terms, const std::function<void(qint64)> &hit,
                                const std::atomic<bool> *cancelled, QString *errorText)
            = 0;
    };

private:
    bool notOpen(QString *errorText) const;

    std::unique_ptr<Source> m_source;
};

} // namespace kivo
