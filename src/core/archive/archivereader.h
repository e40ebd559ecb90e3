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

// Whether a title holds every search term (see ParseSearchTerms), tested on
// the title's UTF-8 as stored: A-Z lowered, nothing else. Gives what
// titleMatches gives on the decoded title.
class TitleMatcher
{
public:
    explicit TitleMatcher(const QStringList &terms);
    bool matches(QByteArrayView title);
    bool matchesEverything() const { return m_needles.isEmpty() && !m_decode; }

private:
    QList<QByteArray> m_needles; // longest first: mostly the rarest
    QStringList m_terms;
    // A term holding U+FFFD can match where a broken sequence was replaced
    // by it, and a term that UTF-8 cannot hold unchanged has no bytes to look
    // for; such terms are tested on the decoded title.
    bool m_decode = false;
    QByteArray m_lowered;
};

// A read-only connection of its own to the archive file, so that a worker
// thread can read while the window's store goes on writing. Every read gives
// the rows in the grid's order: newest first, then the higher id. Reads stop
// early, and succeed, once `cancelled` is set.
class ArchiveReader
{
public:
    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // Opens the file the settings name, when it is not open on it already.
    bool open(const ArchiveSettings &settings, QString *errorText = nullptr);
    void close();
    bool isOpen() const { return m_db != nullptr; }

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

    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> m_db;
    QString m_path;
};

} // namespace kivo
