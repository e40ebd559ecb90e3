/*
 * Replaces files as a whole and opens files for reading only after checking what they are, using
 * POSIX calls directly. A write goes to a fresh temporary file in the target's folder, which gets
 * its modes, its bytes and a sync before it is renamed over the target. A failure before the
 * rename removes the temporary file and leaves the target alone. Reading checks the name first and
 * then the opened descriptor. Errors travel as errno values, which safeWriteReason() turns into
 * text for the user.
 */
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo {

namespace {
constexpr int TemporaryNameAttempts = 64;

// Opens a new file of a name not yet taken in the folder of path.
int createBeside(const QString &path, mode_t mode, QByteArray *created)
{
    const QFileInfo info(path);
    // The same folder means the same file system, which rename() needs. For "/data/a.ini" the name
    // is "/data/.a.ini.neu-" plus a random number in base 36.
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".neu-");
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        const QByteArray name = QFile::encodeName(stem + QString::number(QRandomGenerator::global()->generate64(), 36));
        // O_EXCL makes the call fail on a name that exists, a symlink included, so no other file
        // is ever opened here.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            *created = name;
            return fd;
        }
        // Only a taken name is worth another try; a full disk or a missing permission would fail
        // again.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than offered: if it takes 4096 of 10000, the loop goes on
        // with the remaining 5904.
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, and the caller would otherwise pick up a stale value or
            // 0, which means success.
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}
} // namespace

int writeFileSafely(const QString &path, const QByteArray &bytes, SafeModes modes)
{
    const QByteArray target = QFile::encodeName(path);
    mode_t mode = modes == SafeModes::OwnerOnly ? (S_IRUSR | S_IWUSR) : 0666;
    // The modes of a file that is replaced are kept; those of a link's target
    // are none of ours.
    struct stat old;
    // old is filled only when lstat() ran and succeeded, so it may be read only where inherit is
    // true.
    const bool inherit = modes == SafeModes::Inherited && ::lstat(target.constData(), &old) == 0
                         && S_ISREG(old.st_mode);
    QByteArray temporary;
    const int fd = createBeside(path, mode, &temporary);
    if (fd < 0)
        return errno;
    int error = 0;
    if (modes == SafeModes::OwnerOnly || inherit) {
        // The umask cuts the mode given to open() but not that of fchmod(), so an old 0664
        // survives a umask of 022. The mask 07777 drops the file type bits: 0100640 becomes 0640.
        // This comes before the first byte, so the content is not exposed under wider modes.
        if (::fchmod(fd, inherit ? (old.st_mode & 07777) : mode) != 0)
            error = errno;
    }
    if (!error && !writeAll(fd, bytes))
        error = errno;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // Closes in every case, but an earlier error is kept, as it is the cause.
    if (::close(fd) != 0 && !error)
        error = errno;
    // rename() replaces the name: a symlink there goes, its target stays.
    if (!error && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error)
        ::unlink(temporary.constData());
    return error;
}

QString safeWriteReason(int error, const QString &path)
{
    switch (error) {
    case 0:
        return QString();
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Der Datenträger ist voll.");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("In den Ordner „%1“ kann nicht geschrieben werden.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    // rename() reports this when a folder stands at the target's name.
    case EISDIR:
        return QStringLiteral("Unter diesem Namen gibt es bereits einen Ordner.");
    default:
        return QStringLiteral("Beim Schreiben ist ein Fehler aufgetreten (%1).")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

RegularOpen openRegularFile(const QString &path, QFile &file, int *error)
{
    // What stands there is looked at first, so that a FIFO is not even opened;
    // the open below checks again, in case the name changed in between.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error)
            *error = 0;
        return RegularOpen::NotRegular;
    }
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (error)
            *error = e;
        if (e == ENOENT)
            return RegularOpen::Missing;
        // ELOOP: a symlink at the name.
        return e == ELOOP ? RegularOpen::NotRegular : RegularOpen::Failed;
    }
    // fstat() describes the file that was actually opened, whatever has happened to the name
    // since.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = 0;
        return RegularOpen::NotRegular;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The flag was needed only for the open; reads should behave as on an ordinary descriptor.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On success the QFile owns the descriptor and closes it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = EIO;
        return RegularOpen::Failed;
    }
    if (error)
        *error = 0;
    return RegularOpen::Opened;
}

FileAtName fileAtName(const QString &path)
{
    struct stat st;
    // A name that cannot be examined, for instance in a folder without search permission, counts
    // as Other and not as Missing.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? FileAtName::Missing : FileAtName::Other;
    return S_ISREG(st.st_mode) ? FileAtName::Regular : FileAtName::Other;
}

QString notRegularFileText(const QString &path)
{
    return QStringLiteral("Die Datei „%1“ ist keine gewöhnliche Datei und wird nicht benutzt.")
        .arg(QDir::toNativeSeparators(path));
}

void warnNotRegularOnce(const QString &path)
{
    static QMutex mutex;
    static QSet<QString> reported;
    {
        const QMutexLocker locker(&mutex);
        if (reported.contains(path))
            return;
        reported.insert(path);
    }
    // Logged after the lock is released, so a message handler that calls back into this function
    // does not deadlock.
    qWarning("%s", qPrintable(notRegularFileText(path)));
}

} // namespace kivo
