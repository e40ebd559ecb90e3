#pragma once

// The archive file behind the store's back, and the settings the store
// tests open it with.

#include "archive/archivestore.h"

#include <QAtomicInt>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

namespace archivetest {

using kivo::ArchiveSettings;

const QString Password = QStringLiteral("Geheimwort-7f3a");

// A second, plain connection to the archive file: prepares and reads the
// file behind the store's back.
class RawDb
{
public:
    // Qt keeps connections in a registry by name, and adding a name twice replaces the first
    // connection. The counter gives each RawDb its own name, so several can be open at once.
    explicit RawDb(const QString &path)
        : m_name(QStringLiteral("raw-%1").arg(counter().fetchAndAddRelaxed(1)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Waits up to five seconds for a lock held by another connection instead of failing at
        // once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        m_opened = db.open();
    }
    ~RawDb()
    {
        {
            // The handle must be gone before removeDatabase, which otherwise warns that the
            // connection is still in use; hence the inner scope.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would share the connection name, and the first destructor to run would remove the
    // connection under the other.
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    bool isOpen() const { return m_opened; }

    // Values bind by position to the question marks. The error text is written only on failure, so
    // a caller's string keeps its old content on success.
    bool exec(const QString &sql, const QVariantList &values = {}, QString *error = nullptr)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.prepare(sql);
        for (const QVariant &v : values)
            query.addBindValue(v);
        if (query.exec())
            return true;
        if (error)
            *error = query.lastError().text();
        return false;
    }

    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {})
    {
        QList<QVariantList> result;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.setForwardOnly(true);
        query.prepare(sql);
        for (const QVariant &v : values)
            query.addBindValue(v);
        // A failed query gives the same empty list as one without rows.
        if (!query.exec())
            return result;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            result << row;
        }
        return result;
    }

    QVariant value(const QString &sql)
    {
        const auto all = rows(sql);
        return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
    }

    QString plan(const QString &sql)
    {
        QStringList lines;
        // SQLite puts the readable description of each plan step in the last column.
        for (const QVariantList &row : rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            lines << row.last().toString();
        return lines.join(QLatin1Char('\n'));
    }

private:
    static QAtomicInt &counter()
    {
        static QAtomicInt c;
        return c;
    }
    QString m_name;
    bool m_opened = false;
};

struct Call
{
    QChar letter;
    QString title;
    QString link;
    bool inserted;
};

struct StoredRow
{
    int id;
    QString title;
    QString link;
    QString letter;
};

inline ArchiveSettings settingsFor(const QString &path)
{
    ArchiveSettings settings;
    settings.dataSource = path;
    settings.password = Password;
    return settings;
}

inline bool setImmutable(const QString &folder, bool on)
{
    // True only when chattr ran and ended with 0; a missing tool or missing rights give false.
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), folder}) == 0;
}

inline QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A real archive: the store's schema and `count` headlines over three years,
// all of them moved from the journal into the file.
inline bool fillArchive(const QString &path, int count)
{
    {
        kivo::ArchiveStore maker;
        maker.setSettings(settingsFor(path));
        if (!maker.open())
            return false;
    }
    // The maker's last checkpoint ends before the file is written behind its back.
    QThreadPool::globalInstance()->waitForDone();
    RawDb raw(path);
    if (!raw.isOpen() || !raw.exec(QStringLiteral("BEGIN")))
        return false;
    for (int i = 1; i <= count; ++i) {
        if (!raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                     "values (?, ?, ?, '0', 'n', ?)"),
                      {i,
                       QStringLiteral("Meldung %1 mit einem recht langen Titel, wie ihn die Redaktionen gern schreiben")
                           .arg(i),
                       QStringLiteral("www.heise.de/newsticker/meldung/%1.html").arg(i),
                       QDate(2022, 1, 1).addDays(i * 1095 / count).toString(Qt::ISODate)}))
            return false;
    }
    return raw.exec(QStringLiteral("COMMIT")) && raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The leaf page in the middle of a table or index (in key order), or 0 where
// SQLite comes without the dbstat table.
inline qint64 middleLeafPage(const QString &path, const QString &tree)
{
    RawDb raw(path);
    const auto leaves = raw.rows(QStringLiteral("select pageno from dbstat where name = ? and pagetype = 'leaf' "
                                                "order by path"),
                                 {tree});
    // From three leaves on, the chosen one has a neighbour on both sides: index 1 of 3, index 2 of
    // 5. A failed query also ends up as 0.
    return leaves.size() < 3 ? 0 : leaves.at(leaves.size() / 2).first().toLongLong();
}

// Overwrites one whole page of the archive file (page 1, with the header, is
// never asked for).
inline bool overwritePage(const QString &path, qint64 page)
{
    // Pages count from 1 and are taken as 4096 bytes, so page 3 starts at byte 8192. The 0 from
    // middleLeafPage is turned down here. ReadWrite keeps the rest of the file, where WriteOnly
    // alone would truncate it.
    QFile file(path);
    return page > 1 && file.open(QIODevice::ReadWrite) && file.seek((page - 1) * 4096)
           && file.write(QByteArray(4096, '\xA5')) == 4096;
}

} // namespace archivetest

Q_DECLARE_METATYPE(QList<archivetest::Call>)
Q_DECLARE_METATYPE(QList<archivetest::StoredRow>)
