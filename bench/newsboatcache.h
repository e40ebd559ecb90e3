#pragma once

// Newsboat's cache filled as the ticker's archive is: the same number of
// headlines over three years, spread over the six feeds. Newsboat makes the
// cache itself (its own schema and its six feeds); only the items are added.

#include "benchdata.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

namespace benchdata {

// Fills `cache`, made by a run of Newsboat on `feedUrls` (the six feeds in
// catalogue order), with `rows` items in one transaction. The items the run
// itself stored go first, so that every item of the feeds is new to a later
// run, as every headline is new to a fresh archive copy.
inline bool fillNewsboatCache(const QString &cache, const QStringList &feedUrls, qint64 rows)
{
    const QString name = QStringLiteral("bench-newsboat-fill");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(cache);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA cache_size = -262144"));
            ok = query.exec(QStringLiteral("BEGIN"));
            ok = ok && query.exec(QStringLiteral("delete from rss_item"));
            // No conditional requests: every run fetches every feed.
            ok = ok && query.exec(QStringLiteral("update rss_feed set lastmodified = 0, etag = ''"));
            ok = ok
                 && query.prepare(QStringLiteral("insert into rss_item (guid, title, author, url, feedurl, pubDate, "
                                                 "content, unread, enclosure_url, enclosure_type, flags, base) "
                                                 "values (?, ?, '', ?, ?, ?, ?, ?, '', '', '', '')"));
            const qint64 last = QDateTime::currentSecsSinceEpoch();
            const qint64 span = 3 * 365 * 86400;
            QRandomGenerator random(20240501);
            for (qint64 i = 1; ok && i <= rows; ++i) {
                const QString url = QStringLiteral("http://") + link(i);
                query.bindValue(0, url);
                query.bindValue(1, title(i));
                query.bindValue(2, url);
                query.bindValue(3, feedUrls.at(int(i % feedUrls.size())));
                query.bindValue(4, last - span + i * span / rows);
                query.bindValue(5, QStringLiteral("Meldung %1 mit weiteren Einzelheiten.").arg(title(i)));
                query.bindValue(6, random.bounded(10) < 3 ? 0 : 1);
                ok = query.exec();
            }
            if (!ok)
                QTextStream(stderr) << "Newsboat-Cache füllen fehlgeschlagen: " << query.lastError().text() << '\n';
            ok = ok && query.exec(QStringLiteral("COMMIT"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok && !QFile::exists(cache + QStringLiteral("-journal"));
}

} // namespace benchdata
