/*
 * Holds the connection handling and the statements that both kinds of archive share, while derived
 * classes supply the opening, the writing and the SQL dialect. Calls run their statements on m_db,
 * which stays invalid until a derived class has connected it. Reading a state and marking as read
 * go through retried(), which a derived class may replace with a version that runs the same
 * statements again. Errors end in fail(), where passwords are masked before a caller sees the
 * text.
 */
#include "archivebackend.h"

#include "archiveserver.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kivo {

// The counter is atomic, so calls from several threads draw different numbers; the first name is
// kivo-archive-0.
QString newArchiveConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("kivo-archive-%1").arg(counter.fetchAndAddRelaxed(1));
}

ArchiveBackend::ArchiveBackend(const ArchiveSettings &settings, const QString &connectionName)
    : m_settings(settings)
    , m_connectionName(connectionName)
{
}

// Members of a derived class are already destroyed here, so queries it owns are gone before the
// connection is removed.
ArchiveBackend::~ArchiveBackend()
{
    dropConnection();
}

void ArchiveBackend::dropConnection()
{
    // An invalid handle means no connection was made or it was dropped before, so a second call
    // does nothing.
    if (!m_db.isValid())
        return;
    m_db.close();
    // Every copy of the handle must be gone before the connection is removed.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool ArchiveBackend::fail(const QString &text, QString *errorText) const
{
    // Only the driver speaks in these texts, but a password must never reach the user.
    if (errorText)
        *errorText = maskArchiveSecrets(m_settings, text);
    // The constant false lets callers report and leave in one return statement.
    return false;
}

bool ArchiveBackend::queryFailed(const QSqlQuery &query, QString *errorText) const
{
    const QSqlError error = query.lastError();
    return fail(error.isValid() ? error.text() : QStringLiteral("Das Archiv hat keine Antwort geliefert."), errorText);
}

bool ArchiveBackend::exec(QSqlQuery &query, const QString &statement, QString *errorText)
{
    // Has to be set before the statement runs; it spares the driver from caching rows already
    // passed.
    query.setForwardOnly(true);
    if (query.exec(statement))
        return true;
    return queryFailed(query, errorText);
}

QString ArchiveBackend::fieldText(const QSqlQuery &query, const QString &name)
{
    if (!query.isValid())
        return QString();
    const QVariant value = query.value(name);
    return value.isNull() ? QString() : value.toString();
}

int ArchiveBackend::fieldInt(const QSqlQuery &query, const QString &name)
{
    if (!query.isValid())
        return 0;
    const QVariant value = query.value(name);
    return value.isNull() ? 0 : value.toInt();
}

// This version makes a single attempt. The attempt writes into a local text, so errorText stays
// untouched on success and may be null.
bool ArchiveBackend::retried(const std::function<bool(QString *)> &attempt, const QString &lead, QString *errorText)
{
    QString failure;
    if (attempt(&failure))
        return true;
    if (errorText)
        *errorText = lead.arg(failure);
    return false;
}

bool ArchiveBackend::readState(const QString &meldung, ArchiveStore::ReadState *state, QString *errorText)
{
    // The result is created anew inside the lambda, so a repeated attempt starts clean and *state
    // changes only on success. A title without a row also counts as success, with found not set.
    const auto attempt = [&](QString *failure) {
        ArchiveStore::ReadState result;
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!prepareReadState(query, meldung))
            return queryFailed(query, failure);
        if (!query.exec())
            return queryFailed(query, failure);
        if (query.next()) {
            result.found = true;
            result.GELESEN = fieldInt(query, QStringLiteral("GELESEN"));
            result.NEWSID = fieldInt(query, QStringLiteral("NEWSID"));
        } else if (query.lastError().isValid()) {
            return queryFailed(query, failure);
        }
        if (state)
            *state = result;
        return true;
    };
    return retried(attempt, QStringLiteral("Der Lesestatus der Meldung konnte nicht aus dem Archiv gelesen werden: %1"),
                   errorText);
}

bool ArchiveBackend::markRead(int newsId, QString *errorText)
{
    const auto attempt = [&](QString *failure) {
        QSqlQuery query(m_db);
        if (!query.prepare(QStringLiteral("update MELDUNGEN set GELESEN = '1' where NEWSID = ?")))
            return queryFailed(query, failure);
        query.addBindValue(newsId);
        // An id that matches no row updates nothing and still returns true.
        return query.exec() || queryFailed(query, failure);
    };
    return retried(attempt, QStringLiteral("Die Lesemarke konnte nicht im Archiv gespeichert werden: %1"), errorText);
}

// Does not use retried(): a second run would hand rows to the callback twice.
bool ArchiveBackend::listAll(const std::function<void(const ArchiveRow &)> &row, QString *errorText)
{
    QSqlQuery query(m_db);
    if (!exec(query, listAllStatement(), errorText))
        return false;
    while (query.next()) {
        ArchiveRow item;
        item.DATUM = fieldText(query, QStringLiteral("DATUM"));
        item.MELDUNG = fieldText(query, QStringLiteral("MELDUNG"));
        item.GELESEN = fieldText(query, QStringLiteral("GELESEN"));
        item.LINK = fieldText(query, QStringLiteral("LINK"));
        item.TYP = fieldText(query, QStringLiteral("TYP"));
        item.NEWSID = fieldText(query, QStringLiteral("NEWSID"));
        if (row)
            row(item);
    }
    // next() returns false both at the end and on an error; only lastError() tells them apart.
    // Rows handed over before the error stay handed over.
    if (query.lastError().isValid())
        return queryFailed(query, errorText);
    return true;
}

} // namespace kivo
