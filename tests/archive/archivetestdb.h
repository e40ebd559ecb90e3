/*
 * Lets a test prepare and inspect the archive's SQLite file without going through ArchiveStore. A
 * RawDb owns one named Qt connection for its whole life; value and plan are built on rows, while
 * exec binds values and can hand back an error text. settingsFor points a store at the same path a
 * RawDb is given, so both work on one file. Call and StoredRow carry the input and the expected
 * content of data-driven tests.
 */
#pragma once

// The archive file behind the store's back, and the settings the store
// tests open it with.

#include "archive/archivestore.h"

#include <QAtomicInt>
#include <QDate>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace archivetest {

using kivo::ArchiveSettings;

const QString Password = QStringLiteral("Geheimwort-7f3a");

// A second, plain connection to the archive file: prepares and reads the
// file behind the store's back.
class RawDb
{
public:
    explicit RawDb(const QString &path)
        : m_name(QStringLiteral("raw-%1").arg(counter().fetchAndAddRelaxed(1)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Lets SQLite wait up to five seconds for a lock held by the store before it reports the
        // file as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        m_opened = db.open();
    }
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    bool isOpen() const { return m_opened; }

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

    QList<QVariantList> rows(const QString &sql)
    {
        QList<QVariantList> result;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.setForwardOnly(true);
        // A failed statement gives the same empty list as one without hits.
        if (!query.exec(sql))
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

// Returns false where chattr is missing or refused. A folder made immutable has to be released
// again, or it cannot be deleted.
inline bool setImmutable(const QString &folder, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), folder}) == 0;
}

inline QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace archivetest

// Test columns of these types need a metatype. The macro has to stand at global scope, hence the
// qualified names.
Q_DECLARE_METATYPE(QList<archivetest::Call>)
Q_DECLARE_METATYPE(QList<archivetest::StoredRow>)
