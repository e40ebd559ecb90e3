#include "archiveserver.h"

#include "archivestore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace kivo {

namespace {

// libpq's conninfo syntax: a value in single quotes, \ and ' escaped.
QString quoted(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The rows come as one JSON array of {t, l, y, g, d} in their order. Titles
// already stored, and a title's later repeats in the list, are left out; the
// others get the ids after the highest, in their order. The writers' lock
// (taken before) keeps other tickers from storing meanwhile; the unique index
// would refuse a title twice all the same.
const char InsertRowsStatement[]
    = "with given as (select e.j ->> 't' as t, e.j ->> 'l' as l, e.j ->> 'y' as y, e.j ->> 'g' as g, "
      "                      e.j ->> 'd' as d, e.n "
      "               from json_array_elements(cast(? as json)) with ordinality as e(j, n)), "
      "     firsts as (select distinct on (t) t, l, y, g, d, n from given order by t, n), "
      "     fresh as (select * from firsts f "
      "               where not exists (select 1 from MELDUNGEN m where md5(m.MELDUNG) = md5(f.t) and m.MELDUNG = "
      "f.t)), "
      "     stored as (insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
      "                select (select coalesce(max(NEWSID), 0) from MELDUNGEN) + row_number() over (order by n), "
      "                       t, l, coalesce(g, '0'), y, "
      "                       case when d ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' then cast(d as date) end "
      "                from fresh order by n returning 1) "
      "select count(*) from stored";

// Held by the transaction that stores headlines. A number of this program's own.
constexpr qint64 StoreLockKey = 0x4b69766f53746f72LL;

// A text PostgreSQL can hold: it knows no NUL character.
QString storable(QString text)
{
    return text.contains(QChar(0)) ? text.remove(QChar(0)) : text;
}

bool refuse(const QString &text, QString *errorText)
{
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

bool ArchiveServer::parse(const QString &uri, ArchiveServer *server, QString *errorText)
{
    const QString source = uri.trimmed();
    const QUrl url(source, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")))
        return refuse(QStringLiteral("„Data Source“ ist keine PostgreSQL-Adresse der Form "
                                     "postgresql://Benutzer@Rechner:Port/Datenbank."),
                      errorText);
    ArchiveServer result;
    result.host = url.host(QUrl::FullyDecoded);
    result.user = url.userName(QUrl::FullyDecoded);
    result.password = url.password(QUrl::FullyDecoded);
    if (url.port() != -1)
        result.port = url.port();
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    result.database = path;
    if (result.host.isEmpty() || result.database.isEmpty() || path.contains(QLatin1Char('/')))
        return refuse(QStringLiteral("In „Data Source“ fehlen der Rechner oder der Name der Datenbank "
                                     "(postgresql://Benutzer@Rechner:Port/Datenbank)."),
                      errorText);
    static const QRegularExpression keyPattern(QStringLiteral("^[a-z_]+$"));
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // The URI's own parts are not given twice; everything else goes to
        // libpq as written, which refuses what it does not know.
        static const QStringList own{QStringLiteral("host"),   QStringLiteral("hostaddr"), QStringLiteral("port"),
                                     QStringLiteral("dbname"), QStringLiteral("user"),     QStringLiteral("password")};
        if (!keyPattern.match(key).hasMatch() || own.contains(key))
            return refuse(QStringLiteral("Der Parameter „%1“ in „Data Source“ wird nicht unterstützt.").arg(key),
                          errorText);
        // The driver turns every ';' into a blank before it hands the options on.
        if (value.contains(QLatin1Char(';')))
            return refuse(QStringLiteral("Der Wert des Parameters „%1“ in „Data Source“ darf kein Semikolon "
                                         "enthalten.")
                              .arg(key),
                          errorText);
        if (key == QLatin1String("connect_timeout")) {
            bool number = false;
            const int seconds = value.toInt(&number);
            if (!number || seconds < 1)
                return refuse(QStringLiteral("„connect_timeout“ in „Data Source“ muss eine Zahl von Sekunden "
                                             "sein."),
                              errorText);
        }
        result.options.append({key, value});
    }
    *server = result;
    return true;
}

bool ArchiveServer::fromSettings(const ArchiveSettings &settings, ArchiveServer *server, QString *errorText)
{
    if (!parse(settings.dataSource, server, errorText))
        return false;
    if (server->password.isEmpty())
        server->password = settings.password;
    return true;
}

QString ArchiveServer::shown() const
{
    const QString address = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return (user.isEmpty() ? QString() : user + QLatin1Char('@')) + address + QLatin1Char(':') + QString::number(port)
           + QLatin1Char('/') + database;
}

int ArchiveServer::connectTimeout() const
{
    for (const auto &[key, value] : options) {
        if (key == QLatin1String("connect_timeout"))
            return value.toInt();
    }
    return DefaultConnectTimeout;
}

void ArchiveServer::configure(QSqlDatabase &db) const
{
    db.setHostName(host);
    db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setPassword(password);
    QStringList settings;
    bool haveTimeout = false;
    bool haveName = false;
    for (const auto &[key, value] : options) {
        haveTimeout = haveTimeout || key == QLatin1String("connect_timeout");
        haveName = haveName || key == QLatin1String("application_name");
        settings << key + QLatin1Char('=') + quoted(value);
    }
    if (!haveTimeout)
        settings << QStringLiteral("connect_timeout=%1").arg(DefaultConnectTimeout);
    if (!haveName)
        settings << QStringLiteral("application_name=KivoVorlix");
    // A server that vanishes (a cable pulled, a machine gone) answers
    // nothing at all: keepalives and a send time-out end the wait after
    // some seconds.
    const int seconds = connectTimeout();
    settings << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=%1").arg(seconds)
             << QStringLiteral("keepalives_interval=1") << QStringLiteral("keepalives_count=3")
             << QStringLiteral("tcp_user_timeout=%1").arg(seconds * 1000);
    db.setConnectOptions(settings.join(QLatin1Char(';')));
}

qint64 ArchiveServer::storeRows(QSqlDatabase &db, const QList<Row> &rows, QSqlError *error)
{
    if (rows.isEmpty())
        return 0;
    QJsonArray list;
    for (const Row &row : rows) {
        QJsonObject item{{QStringLiteral("t"), storable(row.title)},
                         {QStringLiteral("l"), storable(row.link)},
                         {QStringLiteral("y"), storable(row.type)},
                         {QStringLiteral("d"), row.day}};
        // Null fields stay null.
        if (row.link.isNull())
            item.insert(QStringLiteral("l"), QJsonValue());
        if (row.type.isNull())
            item.insert(QStringLiteral("y"), QJsonValue());
        if (!row.read.isNull())
            item.insert(QStringLiteral("g"), storable(row.read));
        list.append(item);
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const auto failed = [&](const QSqlError &failure) {
        *error = failure;
        query.finish();
        if (db.isOpen())
            db.rollback();
        return qint64(-1);
    };
    if (!db.transaction())
        return failed(db.lastError());
    // One writer of headlines at a time, by a lock of the program's own. A
    // lock of the table that shuts out other writers (share row exclusive)
    // cannot go with the making of an index beside the storing: CREATE
    // INDEX CONCURRENTLY holds share update exclusive until it ends and
    // waits for every transaction begun before its steps, a ticker's that
    // waits for the table among them, a deadlock that the server ends by
    // cancelling the batch or the index. Read committed, so that the
    // insert's snapshot comes after the locks and sees the last writer's
    // ids. Row exclusive, as the insert takes it anyway, taken first: it and
    // an earlier version's share row exclusive wait for each other.
    if (!query.exec(QStringLiteral("set transaction isolation level read committed"))
        || !query.exec(QStringLiteral("lock table MELDUNGEN in row exclusive mode")))
        return failed(query.lastError());
    if (!query.prepare(QStringLiteral("select pg_advisory_xact_lock(?)")))
        return failed(query.lastError());
    query.addBindValue(StoreLockKey);
    if (!query.exec())
        return failed(query.lastError());
    query.finish();
    if (!query.prepare(QString::fromLatin1(InsertRowsStatement)))
        return failed(query.lastError());
    query.addBindValue(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    if (!query.exec() || !query.next())
        return failed(query.lastError());
    const qint64 stored = query.value(0).toLongLong();
    query.finish();
    if (!db.commit())
        return failed(db.lastError());
    return stored;
}

bool archiveNamesServer(const ArchiveSettings &settings)
{
    ArchiveServer server;
    return ArchiveServer::parse(settings.dataSource, &server, nullptr);
}

QString archiveShownName(const ArchiveSettings &settings)
{
    // A server address stays one whatever the driver is set to.
    ArchiveServer server;
    if (ArchiveServer::parse(settings.dataSource, &server, nullptr))
        return server.shown();
    if (!settings.onServer())
        return QDir::toNativeSeparators(settings.databasePath());
    return QStringLiteral("PostgreSQL-Server");
}

QString maskArchiveSecrets(const ArchiveSettings &settings, QString text)
{
    const auto mask = [&text](const QString &secret) {
        // Very short secrets would blank out ordinary words; they are
        // masked where they stand as a whole word.
        if (secret.isEmpty())
            return;
        if (secret.size() >= 4)
            text.replace(secret, QStringLiteral("***"));
        else
            text.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(secret))),
                         QStringLiteral("***"));
    };
    mask(settings.password);
    ArchiveServer server;
    if (ArchiveServer::parse(settings.dataSource, &server, nullptr)) {
        mask(server.password);
        // The URI as written, in case a driver repeats it.
        mask(QUrl(settings.dataSource.trimmed()).password(QUrl::FullyEncoded));
    }
    return text;
}

} // namespace kivo
