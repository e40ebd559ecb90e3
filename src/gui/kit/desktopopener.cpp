#include "desktopopener.h"

#include <QDesktopServices>
#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kivo {

namespace {

// The status of the program, or none when it was reaped elsewhere (a
// program that ignores SIGCHLD has its children reaped by the kernel).
using EndStatus = std::optional<int>;

EndStatus waitForEnd(pid_t pid, int flags)
{
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(pid, &status, flags);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == pid)
        return status;
    return std::nullopt;
}

// Opened only when the program said so: exit status 0, not killed.
bool openedBy(const EndStatus &status)
{
    return !status || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

int openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    // Close-on-exec by itself; readable once the process has ended.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

// Runs `wait` on a thread of its own that nobody joins: it may wait for as
// long as the browser runs, and the program must be able to end meanwhile.
bool runDetached(std::function<void()> wait)
{
    try {
        std::thread(std::move(wait)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// Watches one started program until it ends, then hands the result to the
// opener. Going away before that leaves the program running and lets a
// thread reap it.
class DesktopOpener::Watch : public QObject
{
public:
    Watch(DesktopOpener *opener, pid_t pid, const QUrl &url)
        : QObject(opener)
        , m_opener(opener)
        , m_pid(pid)
        , m_url(url)
    {
        if (opener->m_watch == ExitWatch::Descriptor) {
            m_descriptor = std::make_unique<FileDescriptor>(openProcessDescriptor(pid));
            if (m_descriptor->get() >= 0) {
                m_notifier = std::make_unique<QSocketNotifier>(m_descriptor->get(), QSocketNotifier::Read);
                connect(m_notifier.get(), &QSocketNotifier::activated, this, &Watch::descriptorReadable);
                return;
            }
            m_descriptor.reset();
        }
        watchOnThread();
    }

    ~Watch() override
    {
        m_notifier.reset();
        m_descriptor.reset();
        if (m_mailbox) {
            // Its thread reaps the program and finds nobody to tell.
            const std::lock_guard lock(m_mailbox->mutex);
            m_mailbox->watch = nullptr;
        } else if (!m_ended) {
            const pid_t pid = m_pid;
            runDetached([pid] { waitForEnd(pid, 0); });
        }
    }

private:
    // Where a waiting thread finds the watch; cleared when the watch goes.
    struct Mailbox
    {
        std::mutex mutex;
        Watch *watch = nullptr;
    };

    void watchOnThread()
    {
        m_mailbox = std::make_shared<Mailbox>();
        m_mailbox->watch = this;
        const pid_t pid = m_pid;
        const bool waiting = runDetached([pid, mailbox = m_mailbox] {
            const EndStatus status = waitForEnd(pid, 0);
            const std::lock_guard lock(mailbox->mutex);
            // Posted while the watch is known to live; a watch destroyed
            // before the event arrives never gets it.
            if (Watch *watch = mailbox->watch)
                QMetaObject::invokeMethod(
                    watch, [watch, status] { watch->ended(status); }, Qt::QueuedConnection);
        });
        if (!waiting) {
            // No thread to wait on: the program is not watched, and its end
            // is not reported.
            m_mailbox.reset();
            ended(std::nullopt);
        }
    }

    void descriptorReadable()
    {
        if (m_ended)
            return;
        int status = 0;
        pid_t reaped = 0;
        do {
            reaped = ::waitpid(m_pid, &status, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        if (reaped == 0)
            return; // still running
        ended(reaped == m_pid ? EndStatus(status) : std::nullopt);
    }

    // The opener learns of it from the event loop, so that whoever it tells
    // may destroy the opener and this watch with it.
    void ended(const EndStatus &status)
    {
        m_ended = true;
        if (m_notifier)
            m_notifier->setEnabled(false);
        DesktopOpener *opener = m_opener;
        const QUrl url = m_url;
        const bool opened = openedBy(status);
        QMetaObject::invokeMethod(
            opener, [opener, url, opened] { opener->programEnded(url, opened); }, Qt::QueuedConnection);
        deleteLater();
    }

    DesktopOpener *m_opener;
    const pid_t m_pid;
    const QUrl m_url;
    bool m_ended = false;
    // The notifier goes before the descriptor it watches.
    std::unique_ptr<FileDescriptor> m_descriptor;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::shared_ptr<Mailbox> m_mailbox;
};

DesktopOpener::DesktopOpener(QObject *parent, ExitWatch watch)
    : QObject(parent)
    , m_watch(watch)
{
}

DesktopOpener::~DesktopOpener() = default;

bool DesktopOpener::isOpenable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
           || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           || scheme.compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
}

bool DesktopOpener::open(const QUrl &url)
{
    if (!isOpenable(url))
        return false;
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return QDesktopServices::openUrl(url);
    return startXdgOpen(xdgOpen, url);
}

bool DesktopOpener::startXdgOpen(const QString &program, const QUrl &url)
{
    const QByteArray path = QFile::encodeName(program);
    // ASCII only, and it begins with the scheme.
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    char *const argv[] = {const_cast<char *>(path.constData()), const_cast<char *>(address.constData()), nullptr};

    // As a detached start: a session of its own, so that the terminal's
    // signals to the ticker do not reach the browser; signals unblocked and
    // those the ticker may ignore back to their defaults.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.constData(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return false;

    ++m_watching;
    new Watch(this, pid, url); // a child of the opener
    return true;
}

void DesktopOpener::programEnded(const QUrl &url, bool opened)
{
    --m_watching;
    if (!opened)
        emit notOpened(url);
}

} // namespace kivo
