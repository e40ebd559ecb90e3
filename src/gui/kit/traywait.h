#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace kivo {

// Waits for the desktop's system tray without blocking: asks on a timer
// whether one is there, until it is or the time is up. At a login the
// desktop often starts its programs before the panel that holds the tray.
class TrayWait : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultLimit{30000};
    static constexpr std::chrono::milliseconds PollInterval{250};

    explicit TrayWait(std::chrono::milliseconds limit = DefaultLimit, QObject *parent = nullptr);

    std::chrono::milliseconds limit() const { return m_limit; }
    bool isWaiting() const { return m_poll.isActive(); }

    // Starts the wait; a tray that is there already is reported from the
    // event loop. A wait under way goes on as it was.
    void start();

signals:
    // Exactly one of the two ends each wait.
    void trayAvailable();
    void gaveUp();

private:
    void poll();

    std::chrono::milliseconds m_limit;
    QTimer m_poll;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace kivo
