#pragma once

// The window's longest stall and the waits around it, for the benchmarks
// that drive the ticker's real windows on their own thread.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace benchrun {

// The longest stall the window may have, in the stall and the archive-grid
// benchmark alike.
inline constexpr double StallGoalMs = 100;

// The longest time the event loop did not turn: a precise 5 ms timer notes
// the gaps between its ticks; stop() counts the gap up to the end as well.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    void start()
    {
        m_worst = 0;
        m_last = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        tick();
        m_timer.stop();
        return m_worst;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_worst = std::max(m_worst, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// Turns the event loop until `done` holds or the time is up; whether it
// holds. `done` is looked at every `pollMs` milliseconds: every millisecond
// where the moment it comes true is itself a figure.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs = 10)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QElapsedTimer deadline;
    deadline.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(pollMs);
    loop.exec();
    return done();
}

// Turns the event loop for `ms` milliseconds.
inline void settle(int ms, int pollMs = 10)
{
    waitUntil([] { return false; }, ms, pollMs);
}

} // namespace benchrun
