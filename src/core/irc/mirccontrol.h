#pragma once

#include "irc/weechatrelay.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace kivo {

class IniDocument;

// What the IRC component needs of the user's running IRC client.
class IrcClientTransport
{
public:
    virtual ~IrcClientTransport() = default;
    // A client is reachable (connects and logs in on demand).
    virtual bool available() = 0;
    virtual void command(const QString &text, int flags) = 0;
    // Returns the expression itself when it cannot be answered.
    virtual QString evaluate(const QString &expression) = 0;
};

// Answers the client expressions ($me, $chan(N), $nick(#c,N), ...) through a WeeChat relay.
class WeeChatTransport : public IrcClientTransport
{
public:
    explicit WeeChatTransport(WeeChatRelay &relay);

    bool available() override;
    void command(const QString &text, int flags) override;
    QString evaluate(const QString &expression) override;

private:
    QString server() const;
    std::optional<QList<QVariantMap>> channels();

    WeeChatRelay &m_relay;
    // A transport lives for one post: a client that could not be reached is
    // not tried again within it, so a wrong password costs one login, not one
    // per request.
    bool m_connectFailed = false;
};

struct IrcSettings
{
    static inline const QString Section = QStringLiteral("IRC");

    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 9001;
    QString password;
    QString server = QStringLiteral("test");

    // Keys Address, Port, Password, Server; missing or unusable values keep the defaults.
    static IrcSettings fromIni(const IniDocument &ini);
    RelaySettings relaySettings() const;
};

class TmIRCControl : public QObject
{
    Q_OBJECT
public:
    explicit TmIRCControl(IrcClientTransport &transport, QObject *owner = nullptr);

    // One exchanged text including its terminating zero; longer texts are cut to fit
    // (UTF-8 bytes, at a character boundary).
    static constexpr int BufferSize = 4096;

    QString Evaluate(const QString &expression);
    void Command(const QString &text, int flags);
    void MsgTo(const QString &target, const QString &text);
    void MsgToMe(const QString &text);
    void ReadChanNicks(const QString &channel, QStringList &list);
    void ReadChannels(QStringList &list);

    int ChanCount() const { return m_chanCount; }
    void setChanCount(int count) { m_chanCount = count; }
    bool Active() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    const QStringList &Channels();
    const QStringList &ActiveChanNicks();
    QString ActiveChan();
    QString MyNick();
    void setMyNick(const QString &nick);
    QString mIRCVersion();
    QString mIRCPath();
    QString CurrentServer();
    QString CurrentServerPort();

private:
    IrcClientTransport &m_transport;
    QStringList m_channels;
    QStringList m_chanNicks;
    int m_chanCount = 0;
    bool m_active = false;
};

// Replaces every character below 0x20 and 0x7F by a blank: headline titles come from the
// network, and a CR/LF in a posted line made the client send a second raw IRC command.
QString ircSafeText(const QString &text);

} // namespace kivo
