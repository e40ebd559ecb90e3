// Posting changed top headlines through the user's running IRC client.
#include "mainwindow.h"

#include "windows/setuppanel.h"
#include "irc/ircposter.h"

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
    IrcTargets targets;
    targets.channel = pSetup->eChan->text();
    targets.toChannel = pSetup->cbPublic->isChecked();
    targets.toSelf = pSetup->cbPrivat->isChecked();
    // Talking to WeeChat waits for its answers: that happens on the posting thread.
    m_ircPosting->post(std::exchange(m_ircQueue, {}), targets);
}
