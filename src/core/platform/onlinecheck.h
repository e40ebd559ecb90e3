#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QTimer;

namespace kivo {

// The "is there a connection" test asked before every trip to the network.
// It is false only when the system's backend reports no network and no
// interface but the loopback is up with an address: no backend, an unknown
// state or a local-only network count as online, since the feed hosts may
// well live in the local network, and a backend that missed the network's
// return must not keep the program off it.
class OnlineCheck : public QObject
{
    Q_OBJECT
public:
    static bool IsOnline();
    // Tests replace the answer; an empty function restores the real check.
    // An answer that turns from offline to online tells networkReturned, as
    // the system's does.
    static void setOverride(std::function<bool()> answer);
    // The one object that tells when the network is back, on the thread of
    // the application; made on first use.
    static OnlineCheck *watcher();

    // While the network is missing the interfaces are looked at every few
    // seconds too, for backends that do not tell (or where there is none).
    void watchForReturn();
    void stopWatching();
    bool isWatching() const;

signals:
    // The system's reachability left "disconnected", or an interface came
    // up with an address while watching.
    void networkReturned();

private:
    explicit OnlineCheck(QObject *parent);
    // The interfaces but the loopback that are up and have an address, with it.
    static QStringList usableInterfaces();
    void lookAtInterfaces();

    QTimer *m_poll = nullptr;
    QStringList m_interfaces;
};

} // namespace kivo
