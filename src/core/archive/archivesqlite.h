#pragma once

// What the archive store's source files share about the SQLite driver.

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace kivo::archivesqlite {

// SQLite's primary result code behind a QSQLITE error (the driver may hand
// over an extended one).
inline int sqliteCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : SQLITE_ERROR;
}

// SQLite's own words, without the driver's "Unable to fetch row".
inline QString sqliteText(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// QSQLITE hands out its sqlite3 connection; the plugin links the same libsqlite3.
inline sqlite3 *nativeHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
               ? *static_cast<sqlite3 *const *>(handle.constData())
               : nullptr;
}

} // namespace kivo::archivesqlite
