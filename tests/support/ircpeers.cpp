/*
 * Runs real IRC programs as child processes on loopback and talks to them through blocking calls
 * with time limits. ChannelPeers::start drives the rest in a fixed order: the server, then the raw
 * client, and WeeChat only once that client's join is confirmed. Both process owners take the same
 * path: pick a free port, pass it to the program, then poll until the port accepts connections.
 * The raw client does its reading in readLines, which keeps unfinished input and recorded messages
 * between calls.
 */
#include "ircpeers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

namespace ircpeers {

namespace {

// Asks with SIGTERM first and kills only after three seconds, so a call blocks for about six
// seconds at worst. Null is accepted because the owners create their QProcess inside start(),
// while their destructors run either way.
void stopProcess(QProcess *process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

// The peer ends with the test process, even when the test aborts: a server
// left behind would keep ctest waiting for its output.
void endsWithTest(QProcess &process)
{
    // The modifier runs in the child between fork and exec, so it must be set before start().
    // Linux ties this signal to the thread that started the child, so that thread has to live as
    // long as the peer is needed.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Peeking leaves the data in the process's buffer, so repeated calls return the same text from its
// beginning, up to 65536 bytes.
QString processOutput(const QProcess *process)
{
    if (!process)
        return QString();
    // readAll would need a non-const process; the merged channel is peeked instead.
    return QString::fromLocal8Bit(const_cast<QProcess *>(process)->peek(64 * 1024));
}

} // namespace

// `missing` receives the absent names joined by commas, such as "ngircd, weechat-headless", and is
// left empty when both programs are found.
bool available(QString *missing)
{
    QStringList absent;
    // The second search covers the sbin folders, which are often not on an ordinary user's PATH.
    for (const QString &name : {QStringLiteral("ngircd"), QStringLiteral("weechat-headless")}) {
        if (QStandardPaths::findExecutable(name).isEmpty()
            && QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
            absent.append(name);
    }
    if (missing)
        *missing = absent.join(QStringLiteral(", "));
    return absent.isEmpty();
}

quint16 freeLoopbackPort()
{
    // Port 0 lets the system choose a number. The socket closes when `server` goes out of scope,
    // which frees the port for the program about to start. A result of 0 means that listening
    // failed.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool waitForListening(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        // Each attempt gets the time left, held between 1 and 500 ms: with 200 ms left it waits at
        // most 200, with 9000 left at most 500.
        if (probe.waitForConnected(int(qBound(qint64(1), deadline.remainingTime(), qint64(500))))) {
            probe.abort();
            return true;
        }
        // A refused connection comes back at once on loopback, so without this pause the loop
        // would spin while the program is still starting.
        QThread::msleep(50);
    }
    return false;
}

// Defined here because the header only forward-declares QProcess, and unique_ptr needs the
// complete type to destroy one.
IrcServer::IrcServer() = default;

IrcServer::~IrcServer()
{
    stopProcess(m_process.get());
}

// Returns true only once the port answers, so a client can connect right away. If a later step
// fails, a process already started stays in m_process and is ended by the destructor.
bool IrcServer::start(QString *error)
{
    auto failWith = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!m_dir.isValid())
        return failWith(QStringLiteral("no temporary folder"));
    QString binary = QStandardPaths::findExecutable(QStringLiteral("ngircd"));
    if (binary.isEmpty())
        binary = QStandardPaths::findExecutable(QStringLiteral("ngircd"), {QStringLiteral("/usr/sbin")});
    if (binary.isEmpty())
        return failWith(QStringLiteral("ngircd not installed"));

    m_port = freeLoopbackPort();
    const QString configPath = m_dir.filePath(QStringLiteral("ngircd.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failWith(QStringLiteral("cannot write %1").arg(configPath));
    // The port and the pid file are filled in for each instance, so several servers can run side
    // by side. DNS and Ident lookups are off so that registering does not wait for them.
    const QString text = QStringLiteral("[Global]\n"
                                        "    Name = irc.test.local\n"
                                        "    Info = test server\n"
                                        "    AdminInfo1 = test\n"
                                        "    AdminInfo2 = test\n"
                                        "    AdminEMail = root@localhost\n"
                                        "    Listen = 127.0.0.1\n"
                                        "    Ports = %1\n"
                                        "    PidFile = %2\n"
                                        "    MotdPhrase = hello\n"
                                        "    ServerUID = root\n"
                                        "    ServerGID = root\n"
                                        "[Options]\n"
                                        "    DNS = no\n"
                                        "    Ident = no\n"
                                        "    PAM = no\n"
                                        "[Limits]\n"
                                        "    MaxNickLength = 30\n")
                             .arg(m_port)
                             .arg(m_dir.filePath(QStringLiteral("ngircd.pid")));
    config.write(text.toUtf8());
    // Closing writes out the buffered text, and ngircd has to find the whole file when it starts.
    config.close();

    m_process = std::make_unique<QProcess>();
    // Merged so that output() also shows error messages: it peeks at a single channel.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    endsWithTest(*m_process);
    // -n keeps ngircd in the foreground. As a daemon it would detach from this QProcess, and
    // stopProcess could no longer reach it.
    m_process->start(binary, {QStringLiteral("-n"), QStringLiteral("-f"), configPath});
    if (!m_process->waitForStarted(5000))
        return failWith(QStringLiteral("ngircd did not start: %1").arg(m_process->errorString()));
    if (!waitForListening(m_port, 10000))
        return failWith(QStringLiteral("ngircd does not listen on %1: %2").arg(m_port).arg(output()));
    return true;
}

QString IrcServer::output() const
{
    return processOutput(m_process.get());
}

WeeChatPeer::WeeChatPeer() = default;

WeeChatPeer::~WeeChatPeer()
{
    stopProcess(m_process.get());
}

// Success means that the relay port answers. The IRC connection and the channel join run on their
// own and may still be under way, so a caller that depends on them has to wait for them
// separately.
bool WeeChatPeer::start(quint16 ircPort, const QString &password, const QString &channel, QString *error)
{
    auto failWith = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!m_dir.isValid())
        return failWith(QStringLiteral("no temporary folder"));
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("weechat-headless"));
    if (binary.isEmpty())
        return failWith(QStringLiteral("weechat-headless not installed"));

    m_relayPort = freeLoopbackPort();
    // The commands build on each other: the relay gets its address and password before it is
    // added, and the server "test" is defined before /connect names it. The second nick is a
    // fallback for when the first is taken.
    const QStringList args = {
        QStringLiteral("--dir"),
        m_dir.filePath(QStringLiteral("wc")),
        QStringLiteral("--stdout"),
        QStringLiteral("-r"),
        QStringLiteral("/set relay.network.ipv6 off;/set relay.network.bind_address 127.0.0.1;"
                       "/set relay.network.password %1")
            .arg(password),
        QStringLiteral("-r"),
        QStringLiteral("/set relay.weechat.commands msg,nick;/relay add weechat %1").arg(m_relayPort),
        QStringLiteral("-r"),
        QStringLiteral("/server add test 127.0.0.1/%1 -notls -nicks=kivo,kivo_ -username=kivo "
                       "-realname=Kivo -autojoin=%2 -anti_flood_prio_high=0")
            .arg(ircPort)
            .arg(channel),
        QStringLiteral("-r"),
        QStringLiteral("/connect test"),
    };
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    endsWithTest(*m_process);
    m_process->start(binary, args);
    if (!m_process->waitForStarted(5000))
        return failWith(QStringLiteral("weechat-headless did not start: %1").arg(m_process->errorString()));
    if (!waitForListening(m_relayPort, 10000))
        return failWith(QStringLiteral("relay does not listen on %1: %2").arg(m_relayPort).arg(output()));
    return true;
}

QString WeeChatPeer::output() const
{
    return processOutput(m_process.get());
}

RawIrcClient::RawIrcClient() = default;
RawIrcClient::~RawIrcClient() = default;

// Hands each complete line to onLine until that returns true, time runs out or the connection
// ends. A partial line stays in m_buffer, and so do the lines after the one that stopped the
// reading, for the next call to pick up.
bool RawIrcClient::readLines(int timeoutMs, const std::function<bool(const QByteArray &)> &onLine)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Input is handled before the deadline and the connection state are checked, so lines that
        // arrived just before a disconnect still count.
        m_buffer += m_socket->readAll();
        int end;
        while ((end = int(m_buffer.indexOf('\n'))) >= 0) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Echoes what follows the command, so "PING :abc" is answered with "PONG :abc". A
            // server drops clients that stay silent. These lines do not reach onLine.
            if (line.startsWith("PING ")) {
                m_socket->write("PONG " + line.mid(5) + "\r\n");
                m_socket->flush();
                continue;
            }
            // In ":nick!user@host PRIVMSG #channel :text" the command is the second word. The line
            // is stored before onLine runs, because the callback in privmsgs counts the stored
            // lines.
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() > 1 && parts.at(1) == "PRIVMSG")
                m_privmsgs.append(QString::fromUtf8(line));
            if (onLine(line))
                return true;
        }
        if (deadline.hasExpired() || m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        m_socket->waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(1000))));
    }
}

// One deadline spans connecting, registering and joining: if connecting takes 4 of 10 seconds, 6
// remain for both replies together.
bool RawIrcClient::connectAndJoin(quint16 port, const QString &nick, const QString &channel, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket->waitForConnected(timeoutMs))
        return false;
    m_socket->write(QStringLiteral("NICK %1\r\nUSER %1 0 * :%1\r\n").arg(nick).toUtf8());
    m_socket->flush();
    // 001 = registered.
    const bool registered = readLines(int(qMax<qint64>(1, deadline.remainingTime())), [](const QByteArray &line) {
        const QList<QByteArray> parts = line.split(' ');
        return parts.size() > 1 && parts.at(1) == "001";
    });
    if (!registered)
        return false;
    // Sent only after 001, since a server refuses JOIN from a client that has not finished
    // registering.
    m_socket->write(QStringLiteral("JOIN %1\r\n").arg(channel).toUtf8());
    m_socket->flush();
    // 366 = end of the names list, sent once the join is complete.
    return readLines(int(qMax<qint64>(1, deadline.remainingTime())), [](const QByteArray &line) {
        const QList<QByteArray> parts = line.split(' ');
        return parts.size() > 1 && parts.at(1) == "366";
    });
}

// `expected` counts every message recorded since connecting, not just new ones. With 2 recorded
// and 3 expected, one more ends the wait; with 3 recorded, nothing is read. On a timeout the list
// is simply shorter. To check that nothing further arrives, pass a number above the current count.
QStringList RawIrcClient::privmsgs(int expected, int timeoutMs)
{
    if (!m_socket)
        return m_privmsgs;
    if (m_privmsgs.size() < expected) {
        readLines(timeoutMs, [this, expected](const QByteArray &) { return m_privmsgs.size() >= expected; });
    }
    return m_privmsgs;
}

// `error` must point to a string here, as it is written without a null test. Peers created before
// a failure stay in their members and are released with the struct, WeeChat before the server.
bool ChannelPeers::start(const QString &listenerNick, const QString &channel, const QString &relayPassword,
                         QString *error)
{
    QString missing;
    if (!available(&missing)) {
        *error = QStringLiteral("missing: %1").arg(missing);
        return false;
    }
    ircd = std::make_unique<IrcServer>();
    if (!ircd->start(error))
        return false;
    listener = std::make_unique<RawIrcClient>();
    if (!listener->connectAndJoin(ircd->port(), listenerNick, channel, 10000)) {
        *error = QStringLiteral("listener could not join: %1").arg(ircd->output());
        return false;
    }
    weechat = std::make_unique<WeeChatPeer>();
    return weechat->start(ircd->port(), relayPassword, channel, error);
}

} // namespace ircpeers
