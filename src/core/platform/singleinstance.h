#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace kivo {

// One ticker per data folder. The first program on a folder holds the lock
// file `KivoVorlix.lock` in it and listens on a local socket whose name is
// derived from the folder; a later one finds the lock taken, asks the first
// over that socket to show its window and ends.
//
// A lock left behind by a program that was killed names a process that is
// gone and is taken over; so is the socket file it left. A symlink at the
// lock's name is removed (never followed); a folder, FIFO, device or socket
// there is left alone and the claim refused, since none can be a lock and a
// FIFO would hold up whoever reads it. The socket is open
// to the same user only, and all a connection can do is send "show\n": it is
// answered with "ok\n" and closed, anything else is closed unanswered.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        // This program holds the folder (or could not lock it at all, e.g. a
        // read-only folder, and runs without the guard): go on.
        Running,
        // Another program holds the folder and has shown its window.
        Shown,
        // Another program holds the folder and got the request, but did not
        // answer in time (busy starting, or stopped).
        Asked,
        // Another program holds the folder and could not be reached.
        NoAnswer,
        // Something that is no lock file stands at the lock's name (a
        // folder, a FIFO, a device): it is left alone, refusal() says why.
        Refused,
        // The caller's stop condition held while waiting for the holder.
        Stopped,
    };

    // dataFolder must exist for the lock to be taken.
    explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder, or asks its holder to show its window. Blocks for at
    // most connectPatienceMs to reach a holder (retrying while it starts or
    // ends) and answerPatienceMs more for its answer; needs no event loop.
    // stop, when given, is asked at least every stopCheckMs while it waits;
    // once true, the claim gives up with Stopped (a SIGTERM must not wait
    // for a holder).
    Claim claim(const std::function<bool()> &stop = {});

    // After Refused: a German text naming the file and what it is.
    QString refusal() const { return m_refusal; }

    // True after claim() returned Running with the lock taken.
    bool holdsLock() const { return m_lock.isLocked(); }
    bool isListening() const;
    QString lockFilePath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

    // The local socket name for a data folder: short (the socket path is
    // limited) and different for two folders or two users.
    static QString serverNameFor(const QString &dataFolder);

    static constexpr int connectPatienceMs = 2000;
    static constexpr int answerPatienceMs = 5000;
    static constexpr int stopCheckMs = 100;

signals:
    // A later start on the same folder asked for the window.
    void showRequested();

private:
    void listen();
    void serve(QLocalSocket *socket);
    void readRequest(QLocalSocket *socket);
    enum class Ask { Shown, Asked, NotReached, Stopped };
    Ask askHolder(int connectMs, const std::function<bool()> &stop) const;
    // Clears the lock's name of a link and refuses what cannot be a lock file;
    // false when refused.
    bool prepareLockName();

    QString m_lockPath;
    QString m_serverName;
    QString m_refusal;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace kivo
