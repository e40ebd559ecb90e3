/*
 * Turns mIRC-style identifiers such as $me or $chan(1).topic into queries to a WeeChat relay, and
 * sends commands the same way. TmIRCControl builds the expressions and commands, fits them to the
 * buffer size and hands them to its transport; WeeChatTransport matches each expression and asks
 * the relay for the value. An expression without an answer comes back unchanged, so the list
 * readers compare the reply with what they asked. Lists are read by asking for index 0, which
 * gives the count, and then for 1 up to that count.
 */
#include "irc/mirccontrol.h"

#include "platform/inifile.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kivo {

namespace {

// Cuts to BufferSize - 1 UTF-8 bytes without splitting a character.
QString fitBuffer(const QString &text)
{
    constexpr int maxBytes = TmIRCControl::BufferSize - 1;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return text;
    qsizetype cut = maxBytes;
    // The byte at cut is the first one dropped. If it continues a character (10xxxxxx), the cut
    // moves back to that character's lead byte, so the whole character goes: with a two-byte ä
    // across the limit, the result is maxBytes - 1 bytes long.
    while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
        --cut;
    return QString::fromUtf8(utf8.constData(), cut);
}

// An unanswered expression such as "$chan(0)" is no number and gives nullopt, which keeps "no
// answer" apart from a count of 0.
std::optional<int> decimal(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Digits that pass the pattern can still exceed an int, as 99999999999 does.
    if (!ok)
        return std::nullopt;
    return value;
}

// A missing entry gives an empty string, never a null one; integers are written in decimal.
QString field(const QVariantMap &item, const QString &name)
{
    const QVariant v = item.value(name);
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    const QString s = v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

// Each control character becomes one space, so the length stays the same. A line break left in a
// headline would end the command early and start another line.
QString ircSafeText(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return out;
}

// ---------------------------------------------------------------------------

WeeChatTransport::WeeChatTransport(WeeChatRelay &relay)
    : m_relay(relay)
{
}

QString WeeChatTransport::server() const
{
    return m_relay.settings().server;
}

// Remembers a failed attempt, so one transport tries to connect only once and later calls return
// at once. If the relay gets connected elsewhere meanwhile, the first check still finds it.
bool WeeChatTransport::available()
{
    if (m_relay.isConnected())
        return true;
    if (m_connectFailed)
        return false;
    m_connectFailed = !m_relay.connectToClient();
    return !m_connectFailed;
}

// Without a connection the command is dropped silently.
void WeeChatTransport::command(const QString &text, int /*flags*/)
{
    if (available())
        m_relay.command(text);
}

// nullopt means the relay gave no list, an empty list that no channel is open; $chan(0) answers
// "0" only for the second. An item without a type reads as 0 and counts as a channel.
std::optional<QList<QVariantMap>> WeeChatTransport::channels()
{
    const auto items = m_relay.infolist(QStringLiteral("irc_channel"), QStringLiteral("0x0"), server());
    if (!items)
        return std::nullopt;
    QList<QVariantMap> result;
    for (const QVariantMap &item : *items) {
        // 0 is a channel; private buffers are 1.
        if (item.value(QStringLiteral("type")).toInt() == 0)
            result.append(item);
    }
    return result;
}

QString WeeChatTransport::evaluate(const QString &expression)
{
    if (!available())
        return expression;

    if (expression == QLatin1String("$me"))
        return m_relay.info(QStringLiteral("irc_nick"), server()).value_or(expression);
    if (expression == QLatin1String("$version"))
        return m_relay.info(QStringLiteral("version")).value_or(expression);
    if (expression == QLatin1String("$server") || expression == QLatin1String("$port")) {
        const auto items = m_relay.infolist(QStringLiteral("irc_server"), QStringLiteral("0x0"), server());
        if (!items || items->isEmpty())
            return expression;
        const QString name = expression == QLatin1String("$server") ? QStringLiteral("current_address")
                                                                    : QStringLiteral("current_port");
        // A missing entry leaves the expression unanswered, while one that is present but empty is
        // returned as an empty answer.
        if (!items->constFirst().contains(name))
            return expression;
        return field(items->constFirst(), name);
    }
    if (expression == QLatin1String("$active")) {
        // The buffer of WeeChat's current window: a channel's or a query's name.
        const auto items = m_relay.hdata(QStringLiteral("window:gui_current_window/buffer"),
                                         QStringLiteral("full_name,short_name,local_variables"));
        if (!items || items->isEmpty() || field(items->constFirst(), QStringLiteral("short_name")).isEmpty())
            return expression;
        return field(items->constFirst(), QStringLiteral("short_name"));
    }
    if (expression == QLatin1String("$mircexe")) {
        const auto pid = m_relay.info(QStringLiteral("pid"));
        // The pid becomes part of a path, so it has to be a number first.
        if (!pid || !decimal(*pid))
            return expression;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(*pid)).symLinkTarget();
        return exe.isEmpty() ? expression : exe;
    }

    // Group 1 is the index, group 2 the property, empty when there is none: "$chan(2).topic" gives
    // "2" and "topic".
    static const QRegularExpression chan(QStringLiteral("^\\$chan\\(([0-9]+)\\)(?:\\.(key|mode|topic))?$"));
    const QRegularExpressionMatch chanMatch = chan.match(expression);
    if (chanMatch.hasMatch()) {
        const auto index = decimal(chanMatch.captured(1));
        const QString part = chanMatch.captured(2);
        const auto list = channels();
        if (!index || !list)
            return expression;
        // Index 0 asks for the number of channels, which has no key, mode or topic.
        if (*index == 0)
            return part.isEmpty() ? QString::number(list->size()) : expression;
        // Indexes count from 1 and the pattern admits no sign, so after this check *index - 1 lies
        // within the list.
        if (*index > list->size())
            return expression;
        const QVariantMap &item = list->at(*index - 1);
        if (part.isEmpty())
            return field(item, QStringLiteral("name"));
        if (part == QLatin1String("key"))
            return field(item, QStringLiteral("key"));
        if (part == QLatin1String("mode"))
            return field(item, QStringLiteral("modes"));
        // The pattern lets through no other property, so topic is what remains.
        return field(item, QStringLiteral("topic"));
    }

    // The comma separates channel and index, so the channel may not contain one. "$nick(#qt,0)"
    // asks for the nicks of "server,#qt" and returns their number.
    static const QRegularExpression nick(QStringLiteral("^\\$nick\\(([^,\\s]+),([0-9]+)\\)$"));
    const QRegularExpressionMatch nickMatch = nick.match(expression);
    if (nickMatch.hasMatch()) {
        const auto index = decimal(nickMatch.captured(2));
        const auto items = m_relay.infolist(QStringLiteral("irc_nick"), QStringLiteral("0x0"),
                                            server() + QLatin1Char(',') + nickMatch.captured(1));
        // A joined channel always holds our own nick; nothing means no such channel.
        if (!index || !items || items->isEmpty())
            return expression;
        if (*index == 0)
            return QString::number(items->size());
        if (*index > items->size())
            return expression;
        return field(items->at(*index - 1), QStringLiteral("name"));
    }

    return expression;
}

// ---------------------------------------------------------------------------

IrcSettings IrcSettings::fromIni(const IniDocument &ini)
{
    IrcSettings s;
    s.address = ini.readString(Section, QStringLiteral("Address"), s.address).trimmed();
    if (s.address.isEmpty())
        s.address = IrcSettings().address;
    // The range is checked before the cast, since 65536 would wrap to 0 as a quint16; a port
    // outside it keeps the default.
    const int port = ini.readInt(Section, QStringLiteral("Port"), s.port);
    if (port > 0 && port <= 65535)
        s.port = quint16(port);
    // Not trimmed like the other texts, because spaces can belong to a password.
    s.password = ini.readString(Section, QStringLiteral("Password"), s.password);
    const QString server = ini.readString(Section, QStringLiteral("Server"), s.server).trimmed();
    if (!server.isEmpty())
        s.server = server;
    return s;
}

RelaySettings IrcSettings::relaySettings() const
{
    RelaySettings r;
    r.address = address;
    r.port = port;
    r.password = password;
    r.server = server;
    return r;
}

// ---------------------------------------------------------------------------

TmIRCControl::TmIRCControl(IrcClientTransport &transport, QObject *owner)
    : QObject(owner)
    , m_transport(transport)
{
    // Construction already queries the client: one evaluation for the count and four per channel,
    // so 13 for three channels.
    ReadChannels(m_channels);
}

QString TmIRCControl::Evaluate(const QString &expression)
{
    return fitBuffer(m_transport.evaluate(fitBuffer(expression)));
}

// The limit covers the whole command, so "/msg ", the target and the text share it and an overlong
// headline loses its end.
void TmIRCControl::Command(const QString &text, int flags)
{
    m_transport.command(fitBuffer(ircSafeText(text)), flags);
}

void TmIRCControl::MsgTo(const QString &target, const QString &text)
{
    Command(QStringLiteral("/msg ") + target + QLatin1Char(' ') + text, 1);
}

// The nick is asked for with every message, so a changed nick is followed.
void TmIRCControl::MsgToMe(const QString &text)
{
    const QString nick = Evaluate(QStringLiteral("$me"));
    Command(QStringLiteral("/msg ") + nick + QLatin1Char(' ') + text, 1);
}

// Appends to the list. When the count or a name gets no answer, the names read so far stay and the
// "Window Is PM" entry follows them.
void TmIRCControl::ReadChanNicks(const QString &channel, QStringList &list)
{
    const QString countExpr = QStringLiteral("$nick(%1,0)").arg(channel);
    const auto count = decimal(Evaluate(countExpr));
    if (count) {
        bool failed = false;
        for (int i = 1; i <= *count; ++i) {
            const QString expr = QStringLiteral("$nick(%1,%2)").arg(channel).arg(i);
            const QString name = Evaluate(expr);
            // An index can go unanswered although the count included it, for instance when
            // somebody left the channel in between.
            if (name == expr) {
                failed = true;
                break;
            }
            list.append(name);
        }
        if (!failed)
            return;
    }
    list.append(QStringLiteral("Window Is PM"));
}

void TmIRCControl::ReadChannels(QStringList &list)
{
    const auto count = decimal(Evaluate(QStringLiteral("$chan(0)")));
    if (!count)
        return;
    // Set before the rows are read, so it can exceed their number if the loop stops early.
    m_chanCount = *count;
    for (int i = 1; i <= *count; ++i) {
        const QString base = QStringLiteral("$chan(%1)").arg(i);
        QStringList parts;
        for (const QString &expr :
             {base, base + QStringLiteral(".key"), base + QStringLiteral(".mode"), base + QStringLiteral(".topic")}) {
            const QString value = Evaluate(expr);
            // Drops the row being built; complete rows before it stay in the list.
            if (value == expr)
                return;
            parts.append(value);
        }
        // Empty parts keep their place: a channel without a key reads "#qt -  - +nt - Welcome".
        list.append(parts.join(QStringLiteral(" - ")));
    }
}

// The reference is to a member that the next call refills, so a caller who wants to keep the list
// has to copy it.
const QStringList &TmIRCControl::Channels()
{
    m_channels.clear();
    ReadChannels(m_channels);
    return m_channels;
}

const QStringList &TmIRCControl::ActiveChanNicks()
{
    m_chanNicks.clear();
    // While m_active is off the channel is empty; "$nick(,0)" then matches no pattern in
    // WeeChatTransport, and the list holds just "Window Is PM".
    ReadChanNicks(ActiveChan(), m_chanNicks);
    return m_chanNicks;
}

QString TmIRCControl::ActiveChan()
{
    return m_active ? Evaluate(QStringLiteral("$active")) : QString();
}

QString TmIRCControl::MyNick()
{
    return m_active ? Evaluate(QStringLiteral("$me")) : QString();
}

void TmIRCControl::setMyNick(const QString &nick)
{
    if (m_active)
        Command(QStringLiteral("/nick ") + nick, 1);
}

// Unlike ActiveChan and MyNick, this and the three methods below ask regardless of m_active;
// unanswered, they return the identifier itself, here "$version".
QString TmIRCControl::mIRCVersion()
{
    return Evaluate(QStringLiteral("$version"));
}
QString TmIRCControl::mIRCPath()
{
    return Evaluate(QStringLiteral("$mircexe"));
}
QString TmIRCControl::CurrentServer()
{
    return Evaluate(QStringLiteral("$server"));
}
QString TmIRCControl::CurrentServerPort()
{
    return Evaluate(QStringLiteral("$port"));
}

} // namespace kivo
