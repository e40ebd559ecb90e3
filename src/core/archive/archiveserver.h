#pragma once

#include "archivestore.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <utility>

namespace kivo {

// The archive on a PostgreSQL server (driver QPSQL): where it is and how the
// connection is made. "Data Source" holds a connection URI,
//   postgresql://user[:password]@host[:port]/database?sslmode=require&connect_timeout=5
// and the key Password the password, unless the URI carries one.
struct ArchiveServer
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // The URI's other parameters, handed to libpq as they are (quoted).
    QList<std::pair<QString, QString>> options;

    // Seconds until a connection attempt is given up, unless the URI says otherwise.
    static constexpr int DefaultConnectTimeout = 5;

    // False with a German text when the URI cannot be used.
    static bool parse(const QString &uri, ArchiveServer *server, QString *errorText);
    // The settings' server (URI and Password key); false with a German text.
    static bool fromSettings(const ArchiveSettings &settings, ArchiveServer *server, QString *errorText);

    // user@host:port/database: for messages, never with the password.
    QString shown() const;
    // The connection's seconds to give up after.
    int connectTimeout() const;

    // Sets up a QPSQL connection for this server (not opened yet). The
    // connection gives up after the connect timeout, and a connection whose
    // server has gone silent fails within seconds instead of waiting for the
    // system's TCP time-out.
    void configure(QSqlDatabase &db) const;

    using Row = CopiedRow;
    // Stores the rows in one statement, in a transaction that holds the
    // table's write lock, so that ids follow on from the highest: a title
    // already there, or repeated in the list, is skipped; the others get the
    // next ids in their order. Returns how many went in, or -1 with the error
    // (the transaction then rolled back).
    static qint64 storeRows(QSqlDatabase &db, const QList<Row> &rows, QSqlError *error);
};

// The settings' data source as a user may see it: the server without its
// password, or the archive file.
QString archiveShownName(const ArchiveSettings &settings);
// Whether the settings' data source is a server address (a PostgreSQL URI),
// whatever the driver is set to.
bool archiveNamesServer(const ArchiveSettings &settings);
// Removes every password the settings hold from a driver's text.
QString maskArchiveSecrets(const ArchiveSettings &settings, QString text);

} // namespace kivo
