#pragma once

// Fills a fresh archive file with benchmark rows spread over three years.

#include "archive/archivestore.h"
#include "benchdata.h"

#include <QDate>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThreadPool>

namespace benchdata {

// Fills the archive with `rows` headlines over three years in one transaction.
inline bool fillRows(const QString &path, qint64 rows)
{
    const QString name = QStringLiteral("bench-fill");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA cache_size = -262144"));
            ok = query.exec(QStringLiteral("BEGIN"));
            ok = ok
                 && query.prepare(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                                 "values (?, ?, ?, ?, ?, ?)"));
            const QDate first = QDate::currentDate().addDays(-3 * 365);
            QRandomGenerator random(20240501);
            for (qint64 i = 1; ok && i <= rows; ++i) {
                query.bindValue(0, i);
                query.bindValue(1, title(i));
                query.bindValue(2, link(i));
                query.bindValue(3, random.bounded(10) < 3 ? QStringLiteral("1") : QStringLiteral("0"));
                query.bindValue(4, QString(QLatin1Char(TypeLetters[i % 6])));
                query.bindValue(5, first.addDays(i * 3 * 365 / rows).toString(Qt::ISODate));
                ok = query.exec();
            }
            if (!ok)
                QTextStream(stderr) << "Füllen fehlgeschlagen: " << query.lastError().text() << '\n';
            ok = ok && query.exec(QStringLiteral("COMMIT"));
            query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Creates the archive at `path` with its schema and `rows` headlines.
inline bool fillArchive(const QString &path, qint64 rows)
{
    // The store would take a relative path from the program's home folder,
    // the rows' own connection from the current folder: both take it from there.
    const QString file = QFileInfo(path).absoluteFilePath();
    kivo::ArchiveSettings settings;
    settings.dataSource = file;
    kivo::ArchiveStore store;
    store.setSettings(settings);
    QString error;
    if (!store.open(&error)) {
        QTextStream(stderr) << error << '\n';
        return false;
    }
    store.close();
    // The store's last checkpoint ends before the rows go in behind its back.
    QThreadPool::globalInstance()->waitForDone();
    return rows == 0 || fillRows(file, rows);
}

} // namespace benchdata
