#include "irc/ircposter.h"

#include "irc/mirccontrol.h"

namespace kivo {

IrcPostingThread::IrcPostingThread(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("IrcPosting"));
    m_poster = new IrcPoster;
    m_poster->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_poster, &QObject::deleteLater);
    m_thread.start();
}

IrcPostingThread::~IrcPostingThread()
{
    m_thread.requestInterruption();
    m_thread.quit();
    m_thread.wait();
}

void IrcPostingThread::setSettings(const RelaySettings &settings)
{
    QMetaObject::invokeMethod(
        m_poster, [poster = m_poster, settings] { poster->setSettings(settings); }, Qt::QueuedConnection);
}

void IrcPostingThread::post(const QStringList &lines, const IrcTargets &targets)
{
    QMetaObject::invokeMethod(
        m_poster,
        [this, poster = m_poster, lines, targets] {
            const int posted = poster->post(lines, targets);
            // Back on the window's thread; dropped when this object is gone.
            QMetaObject::invokeMethod(
                this, [this, posted] { emit batchDone(posted); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void IrcPoster::setSettings(const RelaySettings &settings)
{
    m_settings = settings;
    if (m_relay) {
        m_relay->disconnectFromClient();
        m_relay->setSettings(settings);
    }
}

WeeChatRelay *IrcPoster::relay()
{
    // Made on this thread, so that its socket belongs to it.
    if (!m_relay) {
        m_relay = new WeeChatRelay(this);
        m_relay->setObjectName(QStringLiteral("ircRelay"));
        m_relay->setSettings(m_settings);
    }
    return m_relay;
}

int IrcPoster::post(const QStringList &lines, const IrcTargets &targets)
{
    WeeChatRelay &client = *relay();
    if (!client.isConnected() && !client.connectToClient())
        return 0;
    int posted = 0;
    for (const QString &line : lines) {
        if (QThread::currentThread()->isInterruptionRequested())
            break;
        // A new component for every post; the relay connection itself stays
        // open between posts, a login costs a noticeable moment.
        WeeChatTransport transport(client);
        TmIRCControl control(transport);
        if (targets.toChannel && !targets.channel.isEmpty())
            control.MsgTo(targets.channel, line);
        if (targets.toSelf)
            control.MsgToMe(line);
        ++posted;
    }
    return posted;
}

} // namespace kivo
