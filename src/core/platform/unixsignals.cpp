#include "unixsignals.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivo {

namespace {

// Both ends of the socket pair. Created once and never closed, so the handler
// can never write into a closed or reused descriptor.
int g_readFd = -1;
// The handler reads this at arbitrary moments, hence volatile sig_atomic_t. It is set before a
// handler is installed, because instance() needs the socket pair first.
volatile std::sig_atomic_t g_writeFd = -1;

void signalHandler(int signalNumber)
{
    // write() may change errno while the interrupted code is about to check its own value, so it
    // is put back at the end.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    if (::write(g_writeFd, &byte, 1) < 0) {
        // Socket full: the signal is dropped, as the kernel coalesces them too.
    }
    errno = savedErrno;
}

bool ensureSocketPair()
{
    if (g_readFd >= 0)
        return true;
    int fds[2];
    // Non-blocking, so that the handler cannot stall on a full socket and readSignals() can read
    // until nothing is left. Close-on-exec keeps the descriptors out of programs started from this
    // one.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    g_readFd = fds[1];
    g_writeFd = fds[0];
    return true;
}

// One per application: owns the read side of the socket pair, remembers the
// dispositions it replaced and hands each signal to the watchers of it.
class UnixSignalDispatcher : public QObject
{
public:
    // Creates nothing: a watcher that outlives the application gets null here and has nothing left
    // to undo.
    static UnixSignalDispatcher *existing() { return slot(); }

    static UnixSignalDispatcher *instance()
    {
        if (!slot()) {
            QCoreApplication *app = QCoreApplication::instance();
            if (!app || !ensureSocketPair())
                return nullptr;
            slot() = new UnixSignalDispatcher(app); // owned by the application
        }
        return slot();
    }

    ~UnixSignalDispatcher() override
    {
        // Signals still watched when the application deletes its children get their old
        // dispositions back here.
        for (auto it = m_previous.cbegin(); it != m_previous.cend(); ++it)
            ::sigaction(it.key(), &it.value(), nullptr);
    }

    // Returns 0 or the errno of a failed sigaction().
    int add(UnixSignalWatcher *watcher, int signalNumber)
    {
        QList<UnixSignalWatcher *> &list = m_watchers[signalNumber];
        if (list.contains(watcher))
            return 0;
        // Only the first watcher of a signal replaces the disposition. A second sigaction() would
        // report signalHandler itself as the previous one, and the original would be lost.
        if (!m_previous.contains(signalNumber)) {
            struct sigaction action = {};
            action.sa_handler = signalHandler;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            struct sigaction previous = {};
            if (::sigaction(signalNumber, &action, &previous) != 0) {
                const int error = errno;
                // The lookup above created an empty list for a new signal; it goes again, so that
                // m_watchers keeps no signal without a watcher. errno was copied first because
                // later calls may change it.
                if (list.isEmpty())
                    m_watchers.remove(signalNumber);
                return error;
            }
            m_previous.insert(signalNumber, previous);
        }
        list.append(watcher);
        return 0;
    }

    void remove(UnixSignalWatcher *watcher)
    {
        for (auto it = m_watchers.begin(); it != m_watchers.end();) {
            it.value().removeAll(watcher);
            if (!it.value().isEmpty()) {
                ++it;
                continue;
            }
            const int signalNumber = it.key();
            const auto previous = m_previous.find(signalNumber);
            if (previous != m_previous.end()) {
                ::sigaction(signalNumber, &previous.value(), nullptr);
                m_previous.erase(previous);
            }
            it = m_watchers.erase(it);
        }
    }

private:
    static QPointer<UnixSignalDispatcher> &slot()
    {
        static QPointer<UnixSignalDispatcher> s_instance;
        return s_instance;
    }

    explicit UnixSignalDispatcher(QObject *parent)
        : QObject(parent)
        , m_notifier(g_readFd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &UnixSignalDispatcher::readSignals);
    }

    void readSignals()
    {
        unsigned char buffer[64];
        // Each byte is one signal, so the stream needs no framing. Reading goes on, up to 64
        // signals a round, until the socket is empty; an interrupted read is repeated.
        for (;;) {
            const ssize_t n = ::read(g_readFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i)
                deliver(buffer[i]);
        }
    }

    void deliver(int signalNumber)
    {
        // A receiver may delete watchers (closing the main window does), so
        // walk a copy and skip those that are gone or no longer registered.
        const QList<UnixSignalWatcher *> current = m_watchers.value(signalNumber);
        QList<QPointer<UnixSignalWatcher>> targets;
        targets.reserve(current.size());
        for (UnixSignalWatcher *w : current)
            targets.append(w);
        for (const QPointer<UnixSignalWatcher> &w : targets) {
            if (w && m_watchers.value(signalNumber).contains(w.data()))
                emit w->unixSignal(signalNumber);
        }
    }

    QSocketNotifier m_notifier;
    QHash<int, QList<UnixSignalWatcher *>> m_watchers;
    QHash<int, struct sigaction> m_previous;
};

} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject *parent)
    : QObject(parent)
{
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (UnixSignalDispatcher *d = UnixSignalDispatcher::existing())
        d->remove(this);
}

bool UnixSignalWatcher::signalPending()
{
    if (g_readFd < 0)
        return false;
    // Looked at, not read: the event loop still gets it.
    pollfd fd{g_readFd, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

void UnixSignalWatcher::watch(int signalNumber)
{
    if (signalNumber <= 0 || signalNumber >= NSIG || signalNumber > 255 || signalNumber == SIGKILL
        || signalNumber == SIGSTOP) {
        qWarning("Unix-Signal %d kann nicht abgefangen werden.", signalNumber);
        return;
    }
    UnixSignalDispatcher *d = UnixSignalDispatcher::instance();
    if (!d) {
        qWarning("Unix-Signal %d kann ohne laufende Anwendung nicht abgefangen werden.", signalNumber);
        return;
    }
    if (const int error = d->add(this, signalNumber))
        qWarning("Unix-Signal %d kann nicht abgefangen werden: %s", signalNumber,
                 qUtf8Printable(qt_error_string(error)));
}

} // namespace kivo
