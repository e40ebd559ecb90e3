#pragma once

// The programs the GUI peers benchmark refreshes side by side: the ticker
// and Debian's GUI feed readers, each in a private home folder with the six
// feeds in its own feed list, each refreshed from its own refresh action as a
// user gives it, each asked read-only how many of a round's new headlines its
// database holds.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace peerbench {

class Contender
{
public:
    virtual ~Contender();
    Contender(const Contender &) = delete;
    Contender &operator=(const Contender &) = delete;

    QString name() const { return m_name; }
    // Makes its home with the feeds at `feedUrls` and starts it; false with
    // the reason in `why`.
    virtual bool start(const QStringList &feedUrls, QString *why) = 0;
    // What goes before the refresh and does not count (the window brought to
    // the front, the pointer on the button).
    virtual bool prepare() { return true; }
    // The refresh action itself.
    virtual bool trigger() = 0;
    // How many of `titles` its database holds now; -1 while it cannot be read.
    virtual int holds(const QStringList &titles) = 0;
    void stop();

protected:
    Contender(const QString &name, const QString &home);
    // The environment of the program: its own home and XDG folders, no proxy.
    QProcessEnvironment environment() const;
    // Starts the program; its standard output is read by the caller when
    // `readOutput`, else written to a log in its home.
    bool launch(const QString &program, const QStringList &args, QString *why, bool readOutput = false);
    bool running() const { return m_process.state() == QProcess::Running; }

    const QString m_name;
    const QString m_home;
    QProcess m_process;
};

// The ticker's windows, in a child of the benchmark (`--ticker`); the
// toolbar's refresh button is clicked through the X server (xdotool).
std::unique_ptr<Contender> makeTicker(const QString &home, const QString &benchProgram, const QString &hostPort);
// RSS Guard: its own database made by a first start, the feeds then added to
// it; "Fetch all" by its key (Ctrl+Shift+U) in its window.
std::unique_ptr<Contender> makeRssGuard(const QString &home);
// Liferea: its feed list an OPML file; refreshed over D-Bus (org.gnome.feed.Reader).
std::unique_ptr<Contender> makeLiferea(const QString &home);
// Akregator: its feed list an OPML file; refreshed over D-Bus
// (org.kde.akregator.part.fetchAllFeeds); its articles are kept in Metakit
// files, which are searched for the titles.
std::unique_ptr<Contender> makeAkregator(const QString &home);

// Runs an outside tool to its end; its standard output, or nothing on failure.
bool runTool(const QString &program, const QStringList &args, QByteArray *output = nullptr, int timeoutMs = 30000);

// The ticker's side, in the child: the windows shown, the first refresh done,
// then "TICKER <window> <x> <y>" (the refresh button's centre on the screen).
int runTickerChild(int argc, char *argv[]);

} // namespace peerbench
