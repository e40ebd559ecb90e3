#pragma once

#include "archivestore.h"

#include <QString>

#include <functional>

namespace kivo {

// What copying an archive file into the configured archive did.
struct ArchiveImport
{
    bool ok = false;
    bool stopped = false; // ended on request; what was copied stays
    qint64 copied = 0;
    qint64 skipped = 0; // titles the archive held already
    qint64 rejected = 0; // rows no refresh could have stored
    QString error; // German, when !ok and not stopped
};

// Who follows a long import, and may end it. Both are called on the
// importing thread.
struct ImportWatch
{
    // Rows read so far and the rows the file holds: after every
    // ProgressRows rows, and at the first row after a second without a call.
    std::function<void(qint64 read, qint64 total)> progress;
    // Asked between rows and while SQLite works on the file: once true, the
    // rows read so far are written and the import ends with `stopped`.
    std::function<bool()> stopRequested;

    static constexpr qint64 ProgressRows = 10000;
};

// Copies the rows of the SQLite archive file `sourceFile` (its table
// MELDUNGEN, which must be a table) into the archive the settings name (the
// server, or another file), as a refresh would have stored them: a row
// without a web link, one of the six type letters, a read mark 0 or 1 (none
// counts as 0) or a title left after its NULs are removed and it is trimmed
// and bounded is rejected; a date that is not one is dropped. Titles already
// there are skipped, read marks and dates are kept, and the copied rows get
// new ids after the highest, in their old order. Each run of rows commits on
// its own; one row never ends the import. The file is only read. Running it
// twice copies nothing the second time.
ArchiveImport importArchive(const QString &sourceFile, const ArchiveSettings &target, const ImportWatch &watch = {});

} // namespace kivo
