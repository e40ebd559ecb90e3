#include "archivestore.h"

#include "filearchive.h"
#include "searchindex.h"
#include "serverarchive.h"

#include <QFileInfo>
#include <QSqlDatabase>

#include <utility>

namespace kivo {

ArchiveStore::ArchiveStore(QObject *parent)
    : QObject(parent)
    , m_connectionName(newArchiveConnectionName())
{
}

ArchiveStore::~ArchiveStore()
{
    // No signals here: receivers may already be half destroyed (e.g. a parent window).
    dropConnection();
    // At the end of the program: a last checkpoint copies at most what the
    // journal holds beyond the one before it.
    for (QFuture<void> &checkpoint : m_workerCheckpoints)
        checkpoint.waitForFinished();
}

void ArchiveStore::setSettings(const ArchiveSettings &settings)
{
    m_settings = settings;
}

bool ArchiveStore::isOpen() const
{
    return m_backend != nullptr;
}

QString ArchiveStore::replaceApostrophes(QString title)
{
    return title.replace(QLatin1Char('\''), QChar(0x00B4));
}

bool ArchiveStore::open(QString *errorText, FileCheck check)
{
    if (m_backend)
        return true;
    const QString driver = m_settings.driverName();
    const auto refuse = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (!QSqlDatabase::isDriverAvailable(driver))
        return refuse(QStringLiteral("Der Datenbanktreiber „%1“ ist nicht geladen.").arg(driver));
    // The one place where the file and the server part.
    std::unique_ptr<ArchiveBackend> backend;
    if (m_settings.onServer())
        backend = std::make_unique<ServerArchive>(m_settings, m_connectionName);
    else if (driver == ArchiveSettings::FileDriver)
        backend = std::make_unique<FileArchive>(m_settings, m_connectionName, m_checkpointPages, m_workerCheckpoints);
    else
        return refuse(QStringLiteral("Der Datenbanktreiber „%1“ wird für das Archiv nicht unterstützt.").arg(driver));
    if (!backend->open(errorText, check))
        return false; // the backend ends its connection as it goes
    m_backend = std::move(backend);
    if (SearchIndexBuilder *builder = m_backend->searchIndexBuilder()) {
        connect(builder, &SearchIndexBuilder::progress, this, &ArchiveStore::searchIndexProgress);
        connect(builder, &SearchIndexBuilder::finished, this, &ArchiveStore::searchIndexFinished);
        builder->setPause(m_searchIndexPause);
        builder->start();
    }
    emit AfterConnect();
    return true;
}

bool ArchiveStore::buildingSearchIndex() const
{
    SearchIndexBuilder *builder = m_backend ? m_backend->searchIndexBuilder() : nullptr;
    return builder && builder->isRunning();
}

QString ArchiveStore::findDamage(const ArchiveSettings &settings, bool *checked)
{
    return settings.onServer() ? ServerArchive::findProblem(settings, checked)
                               : FileArchive::findDamage(settings, checked);
}

bool ArchiveStore::comesBack(const ArchiveSettings &settings)
{
    return settings.onServer();
}

bool ArchiveStore::notMadeYet(const ArchiveSettings &settings)
{
    return !settings.onServer() && !QFileInfo(settings.databasePath()).isFile();
}

void ArchiveStore::close()
{
    const bool wasOpen = m_backend != nullptr;
    dropConnection();
    if (wasOpen) {
        emit Disconnect();
        emit AfterDisconnect();
    }
}

void ArchiveStore::dropConnection()
{
    // A batch ends with its connection; what went wrong with it is still
    // told by endBatch().
    m_batchBegun = false;
    m_backend.reset();
}

void ArchiveStore::closeWhenLost()
{
    if (m_backend && m_backend->connectionLost())
        close();
}

bool ArchiveStore::requireOpen(QString *errorText) const
{
    if (m_backend)
        return true;
    if (errorText)
        *errorText = QStringLiteral("Das Archiv ist nicht geöffnet.");
    return false;
}

bool ArchiveStore::ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link)
{
    if (!m_backend)
        return false;
    QString failure;
    const bool inserted = m_backend->archiveHeadline(typeLetter, replaceApostrophes(title), link, &failure);
    if (!failure.isEmpty()) {
        noteFailure(failure);
        closeWhenLost();
    }
    return inserted;
}

void ArchiveStore::beginBatch()
{
    if (!m_backend || m_backend->inBatch())
        return;
    m_batchBegun = true;
    m_batchFailure.clear();
    m_backend->beginBatch();
}

QString ArchiveStore::endBatch()
{
    if (m_backend) {
        QString failure;
        m_backend->endBatch(&failure);
        if (!failure.isEmpty()) {
            noteFailure(failure);
            closeWhenLost();
        }
    }
    m_batchBegun = false;
    return std::exchange(m_batchFailure, QString());
}

void ArchiveStore::noteFailure(const QString &status)
{
    if (m_batchBegun && m_batchFailure.isEmpty())
        m_batchFailure = status;
}

bool ArchiveStore::readState(const QString &title, ReadState *state, QString *errorText)
{
    if (!requireOpen(errorText))
        return false;
    const bool read = m_backend->readState(replaceApostrophes(title), state, errorText);
    if (!read)
        closeWhenLost();
    return read;
}

bool ArchiveStore::markRead(int newsId, QString *errorText)
{
    if (!requireOpen(errorText))
        return false;
    const bool marked = m_backend->markRead(newsId, errorText);
    if (!marked)
        closeWhenLost();
    return marked;
}

qint64 ArchiveStore::copyRows(const QList<CopiedRow> &rows, QString *errorText)
{
    if (!requireOpen(errorText))
        return -1;
    const qint64 copied = m_backend->copyRows(rows, errorText);
    if (copied < 0)
        closeWhenLost();
    return copied;
}

bool ArchiveStore::isKeptIn(const QString &file) const
{
    return m_backend && m_backend->isKeptIn(file);
}

bool ArchiveStore::listAll(const std::function<void(const ArchiveRow &)> &row, QString *errorText)
{
    return requireOpen(errorText) && m_backend->listAll(row, errorText);
}

} // namespace kivo
