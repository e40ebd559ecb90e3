#include "traywait.h"

#include <QSystemTrayIcon>

namespace kivo {

TrayWait::TrayWait(std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent)
    , m_limit(limit)
{
    m_poll.setInterval(PollInterval);
    connect(&m_poll, &QTimer::timeout, this, &TrayWait::poll);
}

void TrayWait::start()
{
    if (m_poll.isActive())
        return;
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    m_poll.start();
    // The first answer comes from the loop as the later ones do, so that
    // whoever started the wait has connected before it ends.
    QTimer::singleShot(0, this, [this] {
        if (m_poll.isActive())
            poll();
    });
}

void TrayWait::poll()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_poll.stop();
        emit trayAvailable();
    } else if (std::chrono::steady_clock::now() >= m_deadline) {
        m_poll.stop();
        emit gaveUp();
    }
}

} // namespace kivo
