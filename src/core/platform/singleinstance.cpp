#include "platform/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace kivo {

namespace {
const QByteArray ShowRequest = QByteArrayLiteral("show\n");
const QByteArray ShownAnswer = QByteArrayLiteral("ok\n");
// A connection that has not sent its request by then is closed.
constexpr int IdleConnectionMs = 10000;
constexpr int RetryPauseMs = 50;
} // namespace

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_lockPath(QDir(dataFolder).filePath(QStringLiteral("KivoVorlix.lock")))
    , m_serverName(serverNameFor(dataFolder))
    , m_lock(m_lockPath)
{
    // A lock is stale only when the program that wrote it is gone, however
    // long the living one has been running.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock, so that a start waiting for either
    // finds the folder free rather than a socket nobody answers.
    delete m_server;
    m_server = nullptr;
}

QString SingleInstance::serverNameFor(const QString &dataFolder)
{
    QString path = QFileInfo(dataFolder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(dataFolder).absolutePath());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(quint64(::getuid())));
    hash.addData(QByteArrayView("\n"));
    hash.addData(QFile::encodeName(path));
    return QStringLiteral("KivoVorlix-") + QString::fromLatin1(hash.result().toHex().left(16));
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::prepareLockName()
{
    const QByteArray path = QFile::encodeName(m_lockPath);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return true;
    // No program of ours leaves a link there: it goes, wherever it leads,
    // and the lock is then written in its place.
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(path.constData()) == 0 || errno == ENOENT)
            return true;
        m_refusal = QStringLiteral(
                        "Die Sperrdatei „%1“ ist eine symbolische Verknüpfung, die sich nicht entfernen lässt.")
                        .arg(QDir::toNativeSeparators(m_lockPath));
        return false;
    }
    QString what;
    if (S_ISDIR(st.st_mode))
        what = QStringLiteral("Unter diesem Namen liegt ein Ordner.");
    else if (S_ISFIFO(st.st_mode))
        what = QStringLiteral("Sie ist eine benannte Pipe (FIFO), keine gewöhnliche Datei.");
    else if (S_ISSOCK(st.st_mode))
        what = QStringLiteral("Sie ist ein Socket, keine gewöhnliche Datei.");
    else
        what = QStringLiteral("Sie ist eine Gerätedatei, keine gewöhnliche Datei.");
    m_refusal = QStringLiteral("Die Sperrdatei „%1“ kann nicht benutzt werden. %2 KivoVorlix startet erst, wenn sie "
                               "entfernt ist.")
                    .arg(QDir::toNativeSeparators(m_lockPath), what);
    return false;
}

SingleInstance::Claim SingleInstance::claim(const std::function<bool()> &stop)
{
    const QDeadlineTimer patience(connectPatienceMs);
    for (;;) {
        if (stop && stop())
            return Claim::Stopped;
        // Looked at without following or opening it: QLockFile reads what it
        // finds there, and a FIFO would never let it go on.
        if (!prepareLockName())
            return Claim::Refused;
        if (m_lock.tryLock(0)) {
            listen();
            return Claim::Running;
        }
        // No lock file can be written here (a read-only or missing folder):
        // the program runs unguarded and reports the folder its own way.
        if (m_lock.error() != QLockFile::LockFailedError)
            return Claim::Running;

        // The folder is held: its holder may still be starting (not yet
        // listening) or ending (no longer listening), so try again for a while.
        const int left = int(qMax<qint64>(patience.remainingTime(), 0));
        switch (askHolder(qMax(left, RetryPauseMs), stop)) {
        case Ask::Shown:
            return Claim::Shown;
        case Ask::Asked:
            return Claim::Asked;
        case Ask::Stopped:
            return Claim::Stopped;
        case Ask::NotReached:
            break;
        }
        if (patience.hasExpired())
            return Claim::NoAnswer;
        QThread::msleep(RetryPauseMs);
    }
}

SingleInstance::Ask SingleInstance::askHolder(int connectMs, const std::function<bool()> &stop) const
{
    // With a stop condition every wait is cut into short ones, to ask it in
    // between; a connection not made by then is tried again by the caller.
    if (stop)
        connectMs = qMin(connectMs, stopCheckMs);
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(connectMs))
        return Ask::NotReached;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(connectMs))
        return Ask::NotReached;

    // The holder answers from its event loop, which may be busy for a while.
    const QDeadlineTimer answerPatience(answerPatienceMs);
    QByteArray answer;
    while (answer.size() < ShownAnswer.size()) {
        if (socket.bytesAvailable() == 0) {
            int wait = int(qMax<qint64>(answerPatience.remainingTime(), 0));
            if (stop)
                wait = qMin(wait, stopCheckMs);
            if (!socket.waitForReadyRead(wait)) {
                if (socket.state() != QLocalSocket::ConnectedState || answerPatience.hasExpired())
                    break;
                if (stop && stop())
                    return Ask::Stopped;
                continue;
            }
        }
        answer += socket.read(ShownAnswer.size() - answer.size());
    }
    if (answer == ShownAnswer)
        return Ask::Shown;
    // Closed without an answer: the holder is ending; try again.
    return socket.state() == QLocalSocket::ConnectedState ? Ask::Asked : Ask::NotReached;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    // We hold the lock, so a socket file of that name is left from a program
    // that was killed.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        qWarning("KivoVorlix: Der lokale Socket %s kann nicht geöffnet werden: %s", qPrintable(m_serverName),
                 qPrintable(m_server->errorString()));
}

void SingleInstance::serve(QLocalSocket *socket)
{
    socket->setReadBufferSize(ShowRequest.size());
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    QTimer::singleShot(IdleConnectionMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    readRequest(socket);
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    // Never more than the request is read; anything else ends the connection.
    const QByteArray head = socket->peek(ShowRequest.size());
    if (!ShowRequest.startsWith(head)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (head.size() < ShowRequest.size())
        return;
    // One request per connection.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    emit showRequested();
    socket->write(ShownAnswer);
    socket->disconnectFromServer();
}

} // namespace kivo
