#pragma once

#include <QObject>
#include <QUrl>

namespace kivo {

// Opens web and mail addresses with the desktop's own program, outside the
// ticker, and tells when the desktop could not open one.
//
// With xdg-open on PATH the opener starts it with the address as its only
// argument and watches it without waiting for it: an exit status other than
// 0, death by a signal or a failed start mean the address was not opened.
// xdg-open may run as long as the browser it started, so the opener never
// ends it: neither destroying the opener nor quitting the program closes
// the user's browser. Every program it started is reaped, watched or not.
//
// Without xdg-open QDesktopServices::openUrl decides, at once.
class DesktopOpener : public QObject
{
    Q_OBJECT
public:
    // How the end of a started program is noticed. Descriptor uses a process
    // descriptor in the event loop and falls back to Thread where the kernel
    // has none; Thread waits on a thread of its own for each program.
    enum class ExitWatch { Descriptor, Thread };

    explicit DesktopOpener(QObject *parent = nullptr, ExitWatch watch = ExitWatch::Descriptor);
    // Stops watching; the programs still running go on and are reaped when they end.
    ~DesktopOpener() override;

    // Only http, https and mailto addresses go to the desktop: their text
    // begins with the scheme, never with an option's dash.
    static bool isOpenable(const QUrl &url);

    // False when the address was not opened and that is known at once (not
    // an openable address, no program, the program could not be started).
    // True when it is opened or being opened; should the desktop's program
    // fail later, notOpened follows.
    bool open(const QUrl &url);

    // Started programs that have not ended yet.
    int watching() const { return m_watching; }

signals:
    // The desktop's program ended without opening the address.
    void notOpened(const QUrl &url);

private:
    class Watch;

    bool startXdgOpen(const QString &program, const QUrl &url);
    void programEnded(const QUrl &url, bool opened);

    ExitWatch m_watch;
    int m_watching = 0;
};

} // namespace kivo
