#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace kivo {

// Files in the program's own folders (data, cache) are never written through
// a symlink at their name and are read only when they are regular files: a
// link planted there must not redirect a write, and a FIFO or a device must
// not hold up whoever opens it.

enum class SafeModes {
    // Those of the file that is replaced, else what the umask leaves.
    Inherited,
    // Readable and writable by the owner only (0600).
    OwnerOnly,
};

// Writes bytes to a new file beside path (created exclusively, never through
// a link) and renames it over path: a symlink there is replaced itself, its
// target stays untouched. Returns 0, or the errno of the step that failed;
// the old file then stays as it was.
int writeFileSafely(const QString &path, const QByteArray &bytes, SafeModes modes = SafeModes::Inherited);

// A German reason for an errno from writeFileSafely(), e.g. "Der Datenträger ist voll."
QString safeWriteReason(int error, const QString &path);

enum class RegularOpen {
    Opened, // file is open for reading
    Missing, // nothing at that name
    NotRegular, // a symlink, FIFO, device, socket or folder: not to be used
    Failed, // a regular file that could not be opened (see *error)
};

// Opens path for reading without following a symlink and without waiting on
// a FIFO; anything but a regular file is refused before a byte is read.
RegularOpen openRegularFile(const QString &path, QFile &file, int *error = nullptr);

enum class FileAtName { Missing, Regular, Other };
// What stands at path itself (a symlink is not followed). Never blocks.
FileAtName fileAtName(const QString &path);

// "Die Datei „…“ ist keine gewöhnliche Datei und wird nicht benutzt."
QString notRegularFileText(const QString &path);
// Writes notRegularFileText() to the log, once per path and run.
void warnNotRegularOnce(const QString &path);

} // namespace kivo
