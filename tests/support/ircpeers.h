#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QProcess;
class QTcpSocket;

// Real IRC peers on 127.0.0.1 for tests: an ngircd server and a headless WeeChat with its
// relay on. Every process is stopped by the owning object's destructor.
namespace ircpeers {

// True when ngircd and weechat-headless are installed.
bool available(QString *missing = nullptr);

// A port on 127.0.0.1 that was free a moment ago.
quint16 freeLoopbackPort();

// True once something accepts connections on 127.0.0.1:port (bounded by timeoutMs).
bool waitForListening(quint16 port, int timeoutMs);

// ngircd in the foreground with a config file of its own.
class IrcServer
{
public:
    IrcServer();
    ~IrcServer();
    IrcServer(const IrcServer &) = delete;
    IrcServer &operator=(const IrcServer &) = delete;

    bool start(QString *error);
    quint16 port() const { return m_port; }
    QString output() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

// weechat-headless with its own home folder, connected to ircPort as server "test",
// auto-joining `channel`, relay ("weechat" protocol) on relayPort with `password`.
class WeeChatPeer
{
public:
    WeeChatPeer();
    ~WeeChatPeer();
    WeeChatPeer(const WeeChatPeer &) = delete;
    WeeChatPeer &operator=(const WeeChatPeer &) = delete;

    bool start(quint16 ircPort, const QString &password, const QString &channel, QString *error);
    quint16 relayPort() const { return m_relayPort; }
    QString output() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_relayPort = 0;
};

// A plain IRC connection that records what reaches it. Blocking, every wait bounded.
class RawIrcClient
{
public:
    RawIrcClient();
    ~RawIrcClient();
    RawIrcClient(const RawIrcClient &) = delete;
    RawIrcClient &operator=(const RawIrcClient &) = delete;

    // Registers with `nick` and joins `channel`; true once the join is confirmed.
    bool connectAndJoin(quint16 port, const QString &nick, const QString &channel, int timeoutMs);
    // Reads for up to timeoutMs (answering PINGs) and returns every PRIVMSG line seen so far,
    // stopping early once `expected` lines have come in.
    QStringList privmsgs(int expected, int timeoutMs);

private:
    bool readLines(int timeoutMs, const std::function<bool(const QByteArray &)> &onLine);

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
    QStringList m_privmsgs;
};

// The usual cast of the IRC tests: an ngircd server, a raw client of the
// test's own joined to `channel` first (so it sees everything posted there),
// and WeeChat with its relay on, joined to the same channel.
struct ChannelPeers
{
    std::unique_ptr<IrcServer> ircd;
    std::unique_ptr<RawIrcClient> listener;
    std::unique_ptr<WeeChatPeer> weechat;

    // False with the reason in `error`, which starts with "missing: " when a
    // program is not installed.
    bool start(const QString &listenerNick, const QString &channel, const QString &relayPassword, QString *error);
};

} // namespace ircpeers
