/*
 * Picks the backend that reads the archive and hands every read on to it. A successful open()
 * leaves one opened source in m_source, and the reads go through that pointer until close() or an
 * open() for other settings drops it. Without a source they fail with a message instead of opening
 * one themselves.
 */
#include "archivereader.h"

#include "archiveserver.h"
#include "filearchivereader.h"
#include "serverarchivereader.h"

namespace kivo {

ArchiveReader::ArchiveReader() = default;

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::open(const ArchiveSettings &settings, QString *errorText)
{
    // A source whose connection has failed no longer serves its settings, so calling open() again
    // with the same ones reconnects.
    if (m_source && m_source->serves(settings))
        return true;
    // From here on a failure leaves the reader closed, even if it was open on another archive
    // before.
    close();
    // The one place where the file and the server part.
    std::unique_ptr<Source> source;
    if (settings.onServer()) {
        ArchiveServer server;
        if (!ArchiveServer::fromSettings(settings, &server, errorText))
            return false;
        source = std::make_unique<ServerArchiveReader>(settings, server);
    } else if (settings.driver.compare(ArchiveSettings::FileDriver, Qt::CaseInsensitive) == 0) {
        source = std::make_unique<FileArchiveReader>(settings.databasePath());
    } else {
        if (errorText)
            *errorText = QStringLiteral("Das Archiv kann mit diesem Datenbanktreiber nicht gelesen werden.");
        return false;
    }
    // Still held locally: a source that fails to open is destroyed on return, so isOpen() never
    // reports it.
    if (!source->open(errorText))
        return false;
    m_source = std::move(source);
    return true;
}

void ArchiveReader::close()
{
    // Harmless without a source, as on the first open().
    m_source.reset();
}

bool ArchiveReader::notOpen(QString *errorText) const
{
    if (errorText)
        *errorText = QStringLiteral("Das Archiv ist nicht geöffnet.");
    return false;
}

bool ArchiveReader::readAll(ArchiveStore::RowSink &sink, const std::atomic<bool> *cancelled, QString *errorText)
{
    return m_source ? m_source->readAll(sink, cancelled, errorText) : notOpen(errorText);
}

bool ArchiveReader::readOrder(const std::function<void(qint64)> &id, const std::atomic<bool> *cancelled,
                              QString *errorText)
{
    return m_source ? m_source->readOrder(id, cancelled, errorText) : notOpen(errorText);
}

bool ArchiveReader::readRows(const QList<qint64> &ids, ArchiveStore::RowSink &sink, QString *errorText)
{
    return m_source ? m_source->readRows(ids, sink, errorText) : notOpen(errorText);
}

bool ArchiveReader::findTitles(const QStringList &terms, const std::function<void(qint64)> &hit,
                               const std::atomic<bool> *cancelled, QString *errorText)
{
    // Without a source `hit` is never called; only the false result tells this from a search
    // without matches.
    return m_source ? m_source->findTitles(terms, hit, cancelled, errorText) : notOpen(errorText);
}

} // namespace kivo
