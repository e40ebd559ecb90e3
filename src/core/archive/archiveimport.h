#pragma once

#include "archivestore.h"

#include <QString>

namespace kivo {

// What copying an archive file into the configured archive did.
struct ArchiveImport
{
    bool ok = false;
    qint64 copied = 0;
    qint64 skipped = 0;   // titles the archive held already
    QString error;        // German, when !ok
};

// Copies every row of the SQLite archive file `sourceFile` into the archive
// the settings name (the server, or another file): titles already there are
// skipped, read marks and dates are kept, and the copied rows get new ids
// after the highest, in their old order. The file is only read. Running it
// twice copies nothing the second time.
ArchiveImport importArchive(const QString &sourceFile, const ArchiveSettings &target);

} // namespace kivo
