/*
 * Talks to a WeeChat relay over TCP in blocking calls: a command line goes out, and the caller
 * waits until the message with the matching id has arrived. A login consists of a handshake, an
 * init with the password hash and a ping, and m_loggedIn turns true only after the pong; commands
 * and requests are refused before that. Received bytes collect in m_buffer, which may hold part of
 * a message between reads. When sending fails or an answer stays out, the connection is dropped,
 * so the next login starts with an empty buffer.
 */
#include "irc/weechatrelay.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

namespace kivo {

WeeChatRelay::WeeChatRelay(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    // The relay is the user's own IRC client, not a web address: the web
    // proxy the browser may be given does not apply to it.
    m_socket->setProxy(QNetworkProxy::NoProxy);
}

// The socket is a child object and is deleted only after this body has run, so it can still be
// used here.
WeeChatRelay::~WeeChatRelay()
{
    disconnectFromClient();
}

// Only address, port and password belong to the open connection. The server name and the timeout
// are read anew at each use, so changing them keeps the login.
void WeeChatRelay::setSettings(const RelaySettings &s)
{
    const bool changed = s.address != m_settings.address || s.port != m_settings.port
                         || s.password != m_settings.password;
    m_settings = s;
    if (changed)
        disconnectFromClient();
}

namespace {
// The relay talks to WeeChat on a thread of its own and waits there. It waits
// in slices, so that the thread ends within a tenth of a second once it is
// asked to (the program ends), whatever the peer does.
constexpr qint64 WaitSliceMs = 100;

// Gives 100 for 3000 ms left, 40 for 40 and 1 once the deadline has passed. It cannot return -1,
// which Qt's waitFor functions take as no limit.
int waitSlice(const QDeadlineTimer &deadline)
{
    return int(qBound<qint64>(1, deadline.remainingTime(), WaitSliceMs));
}

bool interrupted()
{
    return QThread::currentThread()->isInterruptionRequested();
}
} // namespace

// Both parts are needed: the socket is already connected during the login, and m_loggedIn stays
// set when the peer closes the connection.
bool WeeChatRelay::isConnected() const
{
    return m_loggedIn && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Can be called in any state; without a login it sends nothing and just resets. m_lastError is
// left alone, so fail() can set it first.
void WeeChatRelay::disconnectFromClient()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_loggedIn) {
        m_socket->write(relayCommand(QString(), QStringLiteral("quit"), QString()));
        // abort() discards unsent bytes, so the quit gets a short time to leave: 500 ms at most,
        // or less with a smaller timeout. A thread asked to stop does not wait.
        if (!interrupted())
            m_socket->waitForBytesWritten(qMin(m_settings.timeoutMs, 500));
    }
    m_socket->abort();
    // Half a message left here would be read as the start of the next connection's data.
    m_buffer.clear();
    m_loggedIn = false;
}

void WeeChatRelay::fail(const QString &message)
{
    m_lastError = message;
    disconnectFromClient();
}

// Each step has a time limit of its own: connecting, two sends and two answers. With 3000 ms a
// peer that stalls late can hold the caller for much longer than one timeout.
bool WeeChatRelay::connectToClient(QString *error)
{
    auto failWith = [this, error](const QString &message) {
        fail(message);
        if (error)
            *error = message;
        return false;
    };

    disconnectFromClient();
    const QString where = QStringLiteral("%1:%2").arg(m_settings.address).arg(m_settings.port);
    m_socket->connectToHost(m_settings.address, m_settings.port);
    const QDeadlineTimer connectDeadline(m_settings.timeoutMs);
    while (!m_socket->waitForConnected(waitSlice(connectDeadline))) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState || connectDeadline.hasExpired() || interrupted())
            return failWith(QStringLiteral("Keine Verbindung zu WeeChat (%1): %2").arg(where, m_socket->errorString()));
    }

    if (!send(relayCommand(QStringLiteral("handshake"), QStringLiteral("handshake"),
                           QStringLiteral("password_hash_algo=pbkdf2+sha512,compression=off"))))
        return failWith(QStringLiteral("WeeChat (%1) nimmt keine Daten an").arg(where));
    const auto answer = waitForMessage(QStringLiteral("handshake"), m_settings.timeoutMs);
    // types and objects grow together in decodeRelayMessage(), so the check on objects also covers
    // types.constFirst().
    if (!answer || answer->objects.isEmpty() || answer->types.constFirst() != QLatin1String("htb"))
        return failWith(QStringLiteral("WeeChat (%1) antwortet nicht auf die Anmeldung").arg(where));

    const QVariantMap props = answer->objects.constFirst().toMap();
    // A relay that picks another method is refused, so the password is never sent in a weaker
    // form.
    if (props.value(QStringLiteral("password_hash_algo")).toString() != QLatin1String("pbkdf2+sha512"))
        return failWith(QStringLiteral("WeeChat (%1) bietet keine sichere Anmeldung (pbkdf2+sha512) an").arg(where));
    const QByteArray serverNonce = QByteArray::fromHex(props.value(QStringLiteral("nonce")).toString().toLatin1());
    bool ok = false;
    // toInt() reports failure for a missing entry, and a count of 0 or less cannot be used for
    // PBKDF2; 100000 takes their place.
    int iterations = props.value(QStringLiteral("password_hash_iterations")).toString().toInt(&ok);
    if (!ok || iterations <= 0)
        iterations = 100000;
    if (serverNonce.isEmpty())
        return failWith(QStringLiteral("WeeChat (%1) hat keine Anmeldedaten geschickt").arg(where));

    // A fresh nonce makes the salt differ at each login even if the relay repeated its own. Every
    // byte is overwritten below, so the array needs no initial value.
    QByteArray clientNonce(16, Qt::Uninitialized);
    for (char &c : clientNonce)
        c = char(QRandomGenerator::system()->bounded(256));

    const QString hash = relayPasswordHash(m_settings.password, serverNonce, clientNonce, iterations);
    QByteArray init = relayCommand(QString(), QStringLiteral("init"), QStringLiteral("password_hash=") + hash);
    // init has no answer of its own, so a ping follows in the same write. The relay replies to it
    // under the id "_pong", not under "p".
    init += relayCommand(QStringLiteral("p"), QStringLiteral("ping"), QStringLiteral("kivo"));
    if (!send(init))
        return failWith(QStringLiteral("WeeChat (%1) nimmt keine Daten an").arg(where));
    // A wrong password closes the connection; only the pong proves the login.
    const auto pong = waitForMessage(QStringLiteral("_pong"), m_settings.timeoutMs);
    // A timeout, an interruption or an unreadable message ends here too, so the password is only
    // one possible cause.
    if (!pong)
        return failWith(QStringLiteral("WeeChat (%1) hat die Anmeldung abgelehnt (falsches Passwort?)").arg(where));
    m_loggedIn = true;
    m_lastError.clear();
    return true;
}

// True means that the data was handed to the operating system, not that WeeChat has acted on it.
bool WeeChatRelay::send(const QByteArray &data)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_socket->write(data) != data.size())
        return false;
    const QDeadlineTimer deadline(m_settings.timeoutMs);
    while (m_socket->bytesToWrite() > 0) {
        // False after a slice only means that nothing was written in that time; it counts as
        // failure once the connection is gone, the deadline has passed or the thread is asked to
        // stop.
        if (!m_socket->waitForBytesWritten(waitSlice(deadline))
            && (m_socket->state() != QAbstractSocket::ConnectedState || deadline.hasExpired() || interrupted()))
            return false;
    }
    return true;
}

// Returns the first message with this id and drops the others. m_lastError is set only for invalid
// data; after a timeout, a lost connection or an interruption it keeps its value.
std::optional<RelayMessage> WeeChatRelay::waitForMessage(const QString &id, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Reading and decoding come before the state check, so an answer is still found when the
        // peer closed right after sending it.
        m_buffer += m_socket->readAll();
        while (m_buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
            // Checked before waiting for the rest, so a bogus length cannot make the buffer grow
            // without limit.
            if (length < 5 || length > quint32(RelayMaxMessageSize)) {
                m_lastError = QStringLiteral("WeeChat hat eine ungültige Nachricht geschickt");
                return std::nullopt;
            }
            // With 30 bytes buffered and a length of 20, one message is cut out and 10 bytes stay;
            // if the next length says 25, they wait for more data.
            if (quint32(m_buffer.size()) < length)
                break;
            const QByteArray frame = m_buffer.left(length);
            m_buffer.remove(0, length);
            RelayMessage message;
            QString error;
            if (!decodeRelayMessage(frame, &message, &error)) {
                m_lastError = QStringLiteral("WeeChat hat eine ungültige Nachricht geschickt: %1").arg(error);
                return std::nullopt;
            }
            if (message.id == id)
                return message;
            // Anything else (events, late answers to timed-out requests) is not ours.
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState || deadline.hasExpired() || interrupted())
            return std::nullopt;
        if (!m_socket->waitForReadyRead(waitSlice(deadline)) && m_socket->bytesAvailable() == 0
            && (m_socket->state() != QAbstractSocket::ConnectedState || deadline.hasExpired() || interrupted()))
            return std::nullopt;
    }
}

// Sends one command and waits for its answer. The id counter is not reset by a new login, so
// requests of one object keep distinct ids across connections.
std::optional<RelayMessage> WeeChatRelay::request(const QString &command, const QString &args)
{
    if (!isConnected())
        return std::nullopt;
    // Refused without touching the connection, since nothing has been sent yet.
    if (args.contains(QLatin1Char('\n')) || args.contains(QLatin1Char('\r')))
        return std::nullopt;
    const QString id = QStringLiteral("kivo%1").arg(m_nextId++);
    if (!send(relayCommand(id, command, args))) {
        fail(QStringLiteral("Die Verbindung zu WeeChat ist abgebrochen"));
        return std::nullopt;
    }
    auto answer = waitForMessage(id, m_settings.timeoutMs);
    // A successful login clears m_lastError, so text found here comes from waitForMessage() and is
    // more precise than the general message.
    if (!answer) {
        // Resync is not worth it: a fresh login is cheap enough for the rare failure.
        fail(m_lastError.isEmpty() ? QStringLiteral("WeeChat antwortet nicht") : m_lastError);
        return std::nullopt;
    }
    return answer;
}

// The input command is not answered, so true only says that the line was sent, not that the IRC
// server took it.
bool WeeChatRelay::command(const QString &commandLine)
{
    if (!isConnected() || commandLine.trimmed().isEmpty())
        return false;
    // A line break would start a second relay command.
    if (commandLine.contains(QLatin1Char('\n')) || commandLine.contains(QLatin1Char('\r')))
        return false;
    // The two-argument arg() fills both places at once, so a "%1" inside the command line stays as
    // typed.
    const QString args = QStringLiteral("irc.server.%1 %2").arg(m_settings.server, commandLine);
    if (!send(relayCommand(QString(), QStringLiteral("input"), args))) {
        fail(QStringLiteral("Die Verbindung zu WeeChat ist abgebrochen"));
        return false;
    }
    return true;
}

// An info that is set but empty returns an empty string; only a null value counts as unset.
std::optional<QString> WeeChatRelay::info(const QString &name, const QString &args)
{
    const QString line = args.isEmpty() ? name : name + QLatin1Char(' ') + args;
    const auto answer = request(QStringLiteral("info"), line);
    if (!answer || answer->types.isEmpty() || answer->types.constFirst() != QLatin1String("inf"))
        return std::nullopt;
    const QString value = answer->objects.constFirst().toMap().value(QStringLiteral("value")).toString();
    if (value.isNull())
        return std::nullopt;
    return value;
}

std::optional<QList<QVariantMap>> WeeChatRelay::infolist(const QString &name, const QString &pointer,
                                                         const QString &args)
{
    QString line = name;
    // Arguments are recognised by position, so a missing pointer needs a placeholder: name
    // "irc_channel" with args "test" becomes "irc_channel 0x0 test".
    if (!pointer.isEmpty() || !args.isEmpty())
        line += QLatin1Char(' ') + (pointer.isEmpty() ? QStringLiteral("0x0") : pointer);
    if (!args.isEmpty())
        line += QLatin1Char(' ') + args;
    const auto answer = request(QStringLiteral("infolist"), line);
    if (!answer)
        return std::nullopt;
    QList<QVariantMap> items;
    // An unknown infolist comes back as a message without objects.
    if (!answer->types.isEmpty() && answer->types.constFirst() == QLatin1String("inl")) {
        const QVariantList list = answer->objects.constFirst().toList();
        for (const QVariant &item : list)
            items.append(item.toMap());
    }
    return items;
}

// As with infolist(), an answer of another type gives an empty list, and nullopt is kept for a
// request that failed.
std::optional<QList<QVariantMap>> WeeChatRelay::hdata(const QString &path, const QString &keys)
{
    const auto answer = request(QStringLiteral("hdata"), keys.isEmpty() ? path : path + QLatin1Char(' ') + keys);
    if (!answer)
        return std::nullopt;
    QList<QVariantMap> items;
    if (!answer->types.isEmpty() && answer->types.constFirst() == QLatin1String("hda")) {
        const QVariantList list = answer->objects.constFirst().toList();
        for (const QVariant &item : list)
            items.append(item.toMap());
    }
    return items;
}

} // namespace kivo
