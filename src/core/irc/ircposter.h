#pragma once

#include "irc/weechatrelay.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

namespace kivo {

class IrcPoster;

// Where a batch of headlines goes: the channel ("Post to Channel:") and/or
// the user's own nick ("Privat Nachricht").
struct IrcTargets
{
    QString channel;
    bool toChannel = false;
    bool toSelf = false;
};

// Posts headlines through the user's running WeeChat from a thread of its
// own: talking to the relay waits for answers, and a relay that accepts and
// never answers must cost the window nothing. Lines that cannot be posted
// (no client, a refused login) are dropped without a word, after one attempt
// for the whole batch; the next batch tries again.
class IrcPostingThread : public QObject
{
    Q_OBJECT
public:
    explicit IrcPostingThread(QObject *parent = nullptr);
    // Ends the thread within a tenth of a second, also in the middle of a post.
    ~IrcPostingThread() override;

    void setSettings(const RelaySettings &settings);
    void post(const QStringList &lines, const IrcTargets &targets);

signals:
    // After each batch, with the number of lines that went out (for tests).
    void batchDone(int posted);

private:
    QThread m_thread;
    IrcPoster *m_poster = nullptr;
};

// Lives on the posting thread.
class IrcPoster : public QObject
{
    Q_OBJECT
public:
    void setSettings(const RelaySettings &settings);
    int post(const QStringList &lines, const IrcTargets &targets);

private:
    WeeChatRelay *relay();

    RelaySettings m_settings;
    WeeChatRelay *m_relay = nullptr;
};

} // namespace kivo
