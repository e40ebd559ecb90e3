// Posting changed top headlines through the user's running IRC client.
#include "mainwindow.h"

#include "app/setuppanel.h"
#include "notify/mirccontrol.h"
#include "notify/weechatrelay.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

using namespace kivo;

void TfrmMainKivoVorlix::PostToIrc(const QString &line)
{
    // The refresh goes on at once; the lines go out right after it.
    m_ircQueue.append(line);
    if (m_ircQueue.size() == 1)
        QTimer::singleShot(0, this, &TfrmMainKivoVorlix::sendIrcQueue);
}

void TfrmMainKivoVorlix::sendIrcQueue()
{
    const QStringList lines = std::exchange(m_ircQueue, {});
    // No client, or one that refuses the login: the lines are dropped without
    // a word, after one attempt for all of them.
    if (!m_ircRelay->isConnected() && !m_ircRelay->connectToClient())
        return;
    for (const QString &line : lines) {
        // A new component for every post; the relay connection itself stays
        // open between posts, a login costs a noticeable moment.
        WeeChatTransport transport(*m_ircRelay);
        TmIRCControl control(transport, this);
        const QString channel = pSetup->eChan->text();
        if (pSetup->cbPublic->isChecked() && !channel.isEmpty())
            control.MsgTo(channel, line);
        if (pSetup->cbPrivat->isChecked())
            control.MsgToMe(line);
    }
}
