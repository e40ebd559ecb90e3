#pragma once

#include "archivestore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

struct sqlite3;

namespace kivo {

// Whether a title holds every search term (see ParseSearchTerms): what
// titleMatches gives on the decoded title, in Unicode case folding. Most
// titles are folded in their UTF-8 as stored (ASCII, the Latin-1 letters,
// the usual punctuation); the others are decoded.
class TitleMatcher
{
public:
    explicit TitleMatcher(const QStringList &terms);
    bool matches(QByteArrayView title);
    bool matchesEverything() const { return m_terms.isEmpty(); }

private:
    // Every term in the first `size` bytes of m_folded.
    bool holdsNeedles(qsizetype size) const;

    QStringList m_terms;
    QList<QByteArray> m_needles; // the terms in UTF-8, longest (mostly the rarest) first
    bool m_bytesTell = true;     // the needles stand for the terms
    QByteArray m_folded;
};

// A read-only connection of its own to the archive file, so that a worker
// thread can read while the window's store goes on writing. Every read gives
// the rows in the grid's order: newest first, then the higher id. Reads stop
// early, and succeed, once `cancelled` is set.
class ArchiveReader
{
public:
    // A title is read up to this many characters; the search looks at them alone.
    static constexpr int TitleCharacters = 1000;

    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // Opens the file the settings name, when it is not open on it already.
    bool open(const ArchiveSettings &settings, QString *errorText = nullptr);
    void close();
    bool isOpen() const { return m_db != nullptr || m_server != nullptr; }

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

private:
    bool failed(QString *errorText) const;
    bool openServer(const ArchiveSettings &settings, QString *errorText);

    // The same reads on a PostgreSQL server (archivereaderserver.cpp).
    class ServerReader;
    std::unique_ptr<ServerReader> m_server;

    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> m_db;
    QString m_path;
};

} // namespace kivo
