#pragma once

#include <QObject>

namespace kivo {

// Turns Unix signals (SIGTERM, SIGINT, ...) into a Qt signal emitted on the
// event loop. The C signal handler only writes the signal number into a
// socket pair; a socket notifier in the application's thread reads it back.
//
// Create and use watchers in the thread of the QCoreApplication, which must
// exist. When the last watcher of a signal goes away, the disposition the
// signal had before is restored.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    // Installs the handler (sigaction, SA_RESTART) for signalNumber. Watching
    // the same signal twice is harmless; SIGKILL, SIGSTOP and numbers out of
    // range are refused with a warning.
    void watch(int signalNumber);

    // Whether a watched signal has come that the event loop has not handed
    // on yet; for code that waits before the loop runs. Never blocks.
    static bool signalPending();

signals:
    void unixSignal(int signalNumber);
};

} // namespace kivo
