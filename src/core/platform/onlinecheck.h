#pragma once

#include <QObject>

#include <functional>

namespace kivo {

// The "is there a connection" test asked before every trip to the network.
// Only a backend that positively reports no network makes it false: no
// backend, an unknown state or a local-only network count as online, since
// the feed hosts may well live in the local network.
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

signals:
    // The system's reachability left "disconnected" (where a backend reports it).
    void networkReturned();

private:
    explicit OnlineCheck(QObject *parent);
};

} // namespace kivo
