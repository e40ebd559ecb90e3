#include "archivestore.h"
#include "archivesqlite.h"

#include "archivecause.h"
#include "platform/apppaths.h"
#include "platform/inifile.h"

#include <QAtomicInt>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace kivo {

using namespace archivesqlite;

namespace {

// Every row, newest first.
const char ListAllStatement[] =
    "select DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc";

} // namespace

ArchiveSettings ArchiveSettings::fromIni(const IniDocument &ini)
{
    ArchiveSettings settings;
    const auto pick = [&ini](const QString &key, QString *target, bool trim) {
        QString value = ini.readString(Section, key, QString());
        if (trim)
            value = value.trimmed();
        if (!value.isEmpty())
            *target = value;
    };
    pick(QStringLiteral("Data Source"), &settings.dataSource, true);
    pick(QStringLiteral("Driver"), &settings.driver, true);
    pick(QStringLiteral("Password"), &settings.password, false);
    return settings;
}

QString ArchiveSettings::databasePath() const
{
    // A setup.ini brought over from Windows may spell the path with backslashes.
    QString source = dataSource.trimmed();
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(source))
        return QDir::cleanPath(source);
    return QDir::cleanPath(AppPaths::homeFolder() + QLatin1Char('/') + source);
}

ArchiveStore::ArchiveStore(QObject *parent)
    : QObject(parent)
    , m_connectionName(nextConnectionName())
{
}

ArchiveStore::~ArchiveStore()
{
    // No signals here: receivers may already be half destroyed (e.g. a parent window).
    dropConnection();
    m_open = false;
}

void ArchiveStore::setSettings(const ArchiveSettings &settings)
{
    m_settings = settings;
}

bool ArchiveStore::isOpen() const
{
    return m_open;
}

bool ArchiveStore::fail(const QString &text, QString *errorText) const
{
    if (errorText) {
        QString shown = text;
        // Only the driver speaks in these texts, but the password must never reach the user.
        if (m_settings.password.size() >= 4)
            shown.replace(m_settings.password, QStringLiteral("***"));
        *errorText = shown;
    }
    return false;
}

bool ArchiveStore::queryFailed(const QSqlQuery &query, QString *errorText) const
{
    const QSqlError error = query.lastError();
    return fail(error.isValid() ? error.text() : QStringLiteral("Das Archiv hat keine Antwort geliefert."), errorText);
}

bool ArchiveStore::exec(QSqlQuery &query, const QString &statement, QString *errorText)
{
    query.setForwardOnly(true);
    if (query.exec(statement))
        return true;
    return queryFailed(query, errorText);
}

bool ArchiveStore::requireOpen(QString *errorText) const
{
    if (m_open)
        return true;
    return fail(QStringLiteral("Das Archiv ist nicht geöffnet."), errorText);
}

QString ArchiveStore::fieldText(const QSqlQuery &query, const QString &name)
{
    if (!query.isValid())
        return QString();
    const QVariant value = query.value(name);
    return value.isNull() ? QString() : value.toString();
}

int ArchiveStore::fieldInt(const QSqlQuery &query, const QString &name)
{
    if (!query.isValid())
        return 0;
    const QVariant value = query.value(name);
    return value.isNull() ? 0 : value.toInt();
}

QString ArchiveStore::replaceApostrophes(QString title)
{
    return title.replace(QLatin1Char('\''), QChar(0x00B4));
}

bool ArchiveStore::prepareArchiving(QSqlError *error)
{
    if (m_insert)
        return true;
    auto countTitle = std::make_unique<QSqlQuery>(m_db);
    auto maxId = std::make_unique<QSqlQuery>(m_db);
    auto insert = std::make_unique<QSqlQuery>(m_db);
    countTitle->setForwardOnly(true);
    maxId->setForwardOnly(true);
    const auto prepare = [error](QSqlQuery &query, const QString &statement) {
        if (query.prepare(statement))
            return true;
        *error = query.lastError();
        return false;
    };
    if (!prepare(*countTitle, QStringLiteral("select count(MELDUNG) mCount from MELDUNGEN where MELDUNG = ?"))
        || !prepare(*maxId, QStringLiteral("select max (newsid) id from MELDUNGEN"))
        || !prepare(*insert, QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                            "values (?, ?, ?, ?, ?, ?)")))
        return false;
    m_countTitle = std::move(countTitle);
    m_maxId = std::move(maxId);
    m_insert = std::move(insert);
    return true;
}

bool ArchiveStore::ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link)
{
    if (!m_open)
        return false;
    QString meldung = replaceApostrophes(title);
    if (meldung.isNull())
        meldung = QStringLiteral("");

    // Inside a batch the batch's transaction holds the lock. Of the three
    // statements only the last one writes, and a failed statement takes back
    // only its own changes, so one failed headline leaves the others alone.
    QSqlQuery query(m_db);
    if (!m_inBatch && !exec(query, QStringLiteral("BEGIN IMMEDIATE"), nullptr)) {
        noteFailure(query.lastError());
        return false;
    }

    bool inserted = false;
    QSqlError failure;
    const auto failed = [&failure](const QSqlQuery &statement) {
        failure = statement.lastError();
        return false;
    };
    const auto store = [&]() -> bool {
        if (!prepareArchiving(&failure))
            return false;
        QSqlQuery &count = *m_countTitle;
        count.bindValue(0, meldung);
        if (!count.exec() || !count.next())
            return failed(count);
        const int known = fieldInt(count, QStringLiteral("mCount"));
        count.finish();
        if (known > 0)
            return true;

        QSqlQuery &maxId = *m_maxId;
        if (!maxId.exec() || !maxId.next())
            return failed(maxId);
        const int newsId = fieldInt(maxId, QStringLiteral("id")) + 1;
        maxId.finish();

        QSqlQuery &insert = *m_insert;
        insert.bindValue(0, newsId);
        insert.bindValue(1, meldung);
        insert.bindValue(2, link.isNull() ? QStringLiteral("") : link);
        insert.bindValue(3, QStringLiteral("0"));
        insert.bindValue(4, typeLetter.isNull() ? QStringLiteral("") : QString(typeLetter));
        insert.bindValue(5, m_inBatch ? m_batchDay : QDate::currentDate().toString(Qt::ISODate));
        if (!insert.exec())
            return failed(insert);
        inserted = true;
        return true;
    };
    const bool stored = store();
    if (m_countTitle) {
        m_countTitle->finish();
        m_maxId->finish();
    }
    if (!stored)
        noteFailure(failure);
    if (m_inBatch)
        return stored && inserted;
    if (stored) {
        if (exec(query, QStringLiteral("COMMIT"), nullptr))
            return inserted;
        noteFailure(query.lastError());
    }
    query.exec(QStringLiteral("ROLLBACK"));
    return false;
}

void ArchiveStore::beginBatch()
{
    if (!m_open || m_inBatch)
        return;
    m_batchBegun = true;
    m_batchFailure.clear();
    QSqlQuery query(m_db);
    // Without the lock the headlines commit one by one; only what then fails counts.
    m_inBatch = exec(query, QStringLiteral("BEGIN IMMEDIATE"), nullptr);
    // One date for the whole batch: asking for the local date reads the
    // time zone each time.
    m_batchDay = QDate::currentDate().toString(Qt::ISODate);
}

QString ArchiveStore::endBatch()
{
    if (m_inBatch && m_open) {
        QSqlQuery query(m_db);
        if (!exec(query, QStringLiteral("COMMIT"), nullptr)) {
            // Every headline of the batch is lost with it.
            noteFailure(query.lastError());
            query.exec(QStringLiteral("ROLLBACK"));
        }
    }
    m_inBatch = false;
    m_batchBegun = false;
    return std::exchange(m_batchFailure, QString());
}

void ArchiveStore::noteFailure(const QSqlError &error)
{
    if (m_batchBegun && m_batchFailure.isEmpty())
        m_batchFailure = failureStatus(error);
}

QString ArchiveStore::failureStatus(const QSqlError &error)
{
    switch (sqliteCode(error)) {
    case SQLITE_FULL:
        return QStringLiteral("Archiv: Datenträger voll");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("Archiv: schreibgeschützt");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("Archiv: beschädigt");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Archiv: gesperrt");
    default:
        break;
    }
    const QString text = sqliteText(error);
    return QStringLiteral("Archiv: ") + (text.isEmpty() ? QStringLiteral("Fehler beim Schreiben") : text);
}

bool ArchiveStore::readState(const QString &title, ReadState *state, QString *errorText)
{
    ReadState result;
    if (!requireOpen(errorText))
        return false;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("select GELESEN, NEWSID from MELDUNGEN where MELDUNG = ?")))
        return queryFailed(query, errorText);
    query.addBindValue(replaceApostrophes(title));
    if (!query.exec())
        return queryFailed(query, errorText);
    if (query.next()) {
        result.found = true;
        result.GELESEN = fieldInt(query, QStringLiteral("GELESEN"));
        result.NEWSID = fieldInt(query, QStringLiteral("NEWSID"));
    } else if (query.lastError().isValid()) {
        return queryFailed(query, errorText);
    }
    if (state)
        *state = result;
    return true;
}

bool ArchiveStore::markRead(int newsId, QString *errorText)
{
    if (!requireOpen(errorText))
        return false;
    QSqlQuery query(m_db);
    return exec(query, QStringLiteral("update MELDUNGEN set GELESEN = '1' where NEWSID = %1").arg(newsId), errorText);
}

bool ArchiveStore::listAll(const std::function<void(const ArchiveRow &)> &row, QString *errorText)
{
    if (!requireOpen(errorText))
        return false;
    QSqlQuery query(m_db);
    if (!exec(query, QString::fromLatin1(ListAllStatement), errorText))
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
    if (query.lastError().isValid())
        return queryFailed(query, errorText);
    return true;
}

} // namespace kivo
