// One ticker per data folder: the lock, the local server and a later start
// asking the first one for its window, with real processes for the holder
// that gets killed or stopped.
#include "platform/singleinstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kivo::SingleInstance;
using Claim = SingleInstance::Claim;

// Stands at global scope because the macro specialises a Qt template and does not compile inside
// another namespace.
Q_DECLARE_METATYPE(SingleInstance::Claim)

namespace {

// Upper limit in milliseconds for each wait. The waits end as soon as their condition holds, so
// the size costs time only when a test fails.
constexpr int Patience = 30000;
// First argument that turns this program into the holder; Holder passes it and main() looks for
// it.
const char HoldArgument[] = "--hold";

// A later start on a folder, on a thread of its own: its claim blocks while
// the holder, on this thread, answers from the event loop.
class LaterStart
{
public:
    // The thread is created here but started in the body, when all members are ready for the
    // lambda to write to.
    explicit LaterStart(const QString &folder)
        : m_thread(QThread::create([this, folder] {
            // The instance lives and ends on the worker thread, so its state is copied into the
            // members before it goes.
            SingleInstance instance(folder);
            m_claim = instance.claim();
            m_heldLock = instance.holdsLock();
            m_listened = instance.isListening();
        }))
    {
        m_thread->start();
    }
    // The lambda writes into this object, so it must have ended before the members go, even when a
    // failed check leaves the test early.
    ~LaterStart() { m_thread->wait(); }

    bool isFinished() const { return m_thread->isFinished(); }
    // The results are plain members without a lock: read them only after isFinished() has returned
    // true.
    Claim claim() const { return m_claim; }
    bool heldLock() const { return m_heldLock; }
    bool listened() const { return m_listened; }

private:
    // The start values are the opposite of what a turned away start reports, so a result that was
    // never written makes the comparisons fail.
    Claim m_claim = Claim::Running;
    bool m_heldLock = true;
    bool m_listened = true;
    // Declared last, so that it is set up after the results and destroyed before them.
    std::unique_ptr<QThread> m_thread;
};

// This test program holding a folder in a child process until it is killed;
// it says "held" once it holds the folder and "shown" at each show request.
class Holder
{
public:
    // Returns without waiting for the child. A test has to wait until said() contains "held"
    // before it relies on the folder being taken.
    explicit Holder(const QString &folder)
    {
        // Messages on the error channel stay out of the words that said() reads.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(HoldArgument), folder});
    }
    ~Holder()
    {
        // For a child that has already ended the process id is 0, and kill() with 0 would signal
        // this program's whole process group. A child left stopped by a test is set going again,
        // then killed and waited for, so that it does not outlive the test.
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(Patience);
        }
    }
    QProcess &process() { return m_process; }
    // What the child said so far, line by line.
    QStringList said()
    {
        // Each read hands out just the new bytes, so they are collected: a word seen once is found
        // again by later calls. A line that has arrived in part does not match yet.
        m_output += m_process.readAllStandardOutput();
        return QString::fromLatin1(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The child's side of Holder. main() has checked that there are exactly three arguments, the last
// one being the folder.
int holdFolder(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SingleInstance instance(QString::fromLocal8Bit(argv[2]));
    // A child that does not fully hold the folder ends here without saying "held", so the waiting
    // test fails instead of going on with a free folder.
    if (instance.claim() != Claim::Running || !instance.holdsLock() || !instance.isListening())
        return 2;
    QObject::connect(&instance, &SingleInstance::showRequested, [] {
        std::puts("shown");
        // Standard output is a pipe here and therefore buffered in blocks; without the flush the
        // word would stay in the child.
        std::fflush(stdout);
    });
    // Said after the claim and the connection, so a test that has seen it can send requests at
    // once.
    std::puts("held");
    std::fflush(stdout);
    // Requests are answered from the event loop; without it the child would hold the lock but stay
    // silent.
    return app.exec();
}

// While it lives, whoever opens the FIFO for reading is let go on (its other
// end is opened) and counted.
class FifoWatch
{
public:
    // The thread starts while the members are being set up. It is declared last, so the path, the
    // stop flag and the counter exist before it runs.
    explicit FifoWatch(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] {
            while (!m_stop) {
                // Opening a FIFO for writing without blocking fails as long as nobody has it open
                // for reading. Success therefore means that a reader is there, and it also frees a
                // reader blocked in its own open.
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // Counts successful tries, not different readers: one that stays longer than
                    // the pause of 5 ms can be counted again. Just zero or not zero is meaningful.
                    ++m_seen;
                    ::close(fd);
                }
                ::usleep(5000);
            }
        })
    {
    }
    ~FifoWatch()
    {
        // The flag has to come before the join, as the loop ends on nothing else. Destroying a
        // thread that was not joined would end the program.
        m_stop = true;
        m_thread.join();
    }
    int readersSeen() const { return m_seen; }

private:
    QByteArray m_path;
    // Atomic, because the test's thread and the watching thread both use it; the same holds for
    // the counter.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_seen{0};
    std::thread m_thread;
};

} // namespace

// Tests that claim a folder make a temporary one of their own, so no lock or server name carries
// over between them. Where a first instance lives on this thread, a LaterStart plays the second
// program, and the waiting macros run the event loop that lets the first one answer.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void firstStartHoldsTheFolder();
    void laterStartShowsTheFirst();
    void foldersAreIndependent();
    void sameFolderSameName_data();
    void sameFolderSameName();
    void lockOfKilledProgramDoesNotBlock();
    void stoppedHolderIsAskedWithoutHanging();
    void holderThatDoesNotListenIsNoAnswer();
    void serverIgnoresAnythingButShow_data();
    void serverIgnoresAnythingButShow();
    void whatStandsAtTheLocksName_data();
    void whatStandsAtTheLocksName();
};

void TestSingleInstance::firstStartHoldsTheFolder()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    {
        // The inner scope ends the instance, which has to release the folder for the checks after
        // it.
        SingleInstance first(folder.path());
        QCOMPARE(first.claim(), Claim::Running);
        QVERIFY(first.holdsLock());
        QVERIFY(first.isListening());
        QCOMPARE(first.lockFilePath(), folder.filePath(QStringLiteral("KivoVorlix.lock")));

        // This object never locks; it just reads who is entered in the lock file.
        QLockFile lock(first.lockFilePath());
        qint64 pid = 0;
        QString host, app;
        QVERIFY(lock.getLockInfo(&pid, &host, &app));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        // The socket path has room for the name.
        QVERIFY2(first.serverName().size() <= 32, qPrintable(first.serverName()));
        QLocalSocket probe;
        probe.connectToServer(first.serverName());
        // Connecting works without running the event loop, because the system queues the
        // connection for a listening socket.
        QVERIFY(probe.waitForConnected(Patience));
    }
    // Ended: the lock is gone and the next start holds the folder.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("KivoVorlix.lock"))));
    SingleInstance next(folder.path());
    QCOMPARE(next.claim(), Claim::Running);
    QVERIFY(next.holdsLock());
}

void TestSingleInstance::laterStartShowsTheFirst()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SingleInstance first(folder.path());
    QCOMPARE(first.claim(), Claim::Running);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    LaterStart second(folder.path());
    // The wait must process events: first lives on this thread and could not answer while it is
    // blocked.
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), Patience);
    QCOMPARE(second.claim(), Claim::Shown);
    QVERIFY(!second.heldLock());
    QVERIFY(!second.listened());
    // One later start makes exactly one request. The spy keeps counting, so the third start below
    // brings it to 2.
    QCOMPARE(shown.count(), 1);
    QVERIFY(first.holdsLock());
    QVERIFY(first.isListening());

    // However long the first has been running, its lock holds.
    QFile lockFile(first.lockFilePath());
    QVERIFY(lockFile.open(QIODevice::ReadWrite));
    // Two days is far beyond the 30 seconds after which QLockFile by default takes a lock for
    // stale. If age counted, the third start would take the folder and report Running instead of
    // Shown.
    QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    lockFile.close();

    // And again: the first keeps serving.
    LaterStart third(folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(third.isFinished(), Patience);
    QCOMPARE(third.claim(), Claim::Shown);
    QCOMPARE(shown.count(), 2);
}

void TestSingleInstance::foldersAreIndependent()
{
    QTemporaryDir a, b;
    QVERIFY(a.isValid() && b.isValid());
    // The server name is derived from the folder; equal names would send requests for one folder
    // to the other's program.
    QVERIFY(SingleInstance::serverNameFor(a.path()) != SingleInstance::serverNameFor(b.path()));
    SingleInstance onA(a.path());
    SingleInstance onB(b.path());
    QCOMPARE(onA.claim(), Claim::Running);
    QCOMPARE(onB.claim(), Claim::Running);
    QVERIFY(onA.holdsLock() && onB.holdsLock());
    QVERIFY(onA.isListening() && onB.isListening());
    QSignalSpy shownA(&onA, &SingleInstance::showRequested);
    QSignalSpy shownB(&onB, &SingleInstance::showRequested);

    LaterStart laterOnB(b.path());
    QTRY_VERIFY_WITH_TIMEOUT(laterOnB.isFinished(), Patience);
    QCOMPARE(laterOnB.claim(), Claim::Shown);
    QCOMPARE(shownB.count(), 1);
    // Both instances run in this event loop, so a request that went astray would show up here.
    QCOMPARE(shownA.count(), 0);
}

void TestSingleInstance::sameFolderSameName_data()
{
    QTest::addColumn<QString>("otherSpelling");
    // %1 is replaced by the folder. The last row has no such place and is just a mark for the test
    // to make a link.
    QTest::newRow("trailing slash") << QStringLiteral("%1/");
    QTest::newRow("dot segments") << QStringLiteral("%1/sub/..");
    QTest::newRow("symbolic link") << QStringLiteral("link");
}

void TestSingleInstance::sameFolderSameName()
{
    QFETCH(QString, otherSpelling);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("data"));
    // The subfolder has to exist for the spelling with "sub/.." to lead back to the folder.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    QString other = otherSpelling.arg(folder);
    if (otherSpelling == QLatin1String("link")) {
        other = base.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(folder, other));
    }
    // The name must come from the folder itself and not from its spelling, or a second start
    // through a link would look for a server nobody runs.
    QCOMPARE(SingleInstance::serverNameFor(other), SingleInstance::serverNameFor(folder));

    // A start through the other spelling reaches the holder.
    SingleInstance first(folder);
    QCOMPARE(first.claim(), Claim::Running);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    LaterStart later(other);
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), Patience);
    QCOMPARE(later.claim(), Claim::Shown);
    QCOMPARE(shown.count(), 1);
}

void TestSingleInstance::lockOfKilledProgramDoesNotBlock()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString lockPath = folder.filePath(QStringLiteral("KivoVorlix.lock"));
    // A local server with a plain name puts its socket file into the temporary folder, which is
    // where the leftover is looked for.
    const QString socketPath = QDir(QDir::tempPath()).filePath(SingleInstance::serverNameFor(folder.path()));
    {
        Holder holder(folder.path());
        QVERIFY(holder.process().waitForStarted(Patience));
        // Until the child says so the folder may still be free, and the later start would take it
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(holder.said().contains(QStringLiteral("held")), Patience);

        // Held by another process: a start here is refused and the holder shows.
        LaterStart later(folder.path());
        QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), Patience);
        QCOMPARE(later.claim(), Claim::Shown);
        // The word comes through a pipe and can arrive after the later start has its answer, so it
        // is waited for as well.
        QTRY_VERIFY_WITH_TIMEOUT(holder.said().contains(QStringLiteral("shown")), Patience);

        ::kill(pid_t(holder.process().processId()), SIGKILL);
        QVERIFY(holder.process().waitForFinished(Patience));
        // Makes sure that the child died from the signal and had no chance to clean up, which is
        // the case tested here.
        QCOMPARE(holder.process().exitStatus(), QProcess::CrashExit);
    }
    // The killed program left its lock and its socket file behind.
    QVERIFY(QFileInfo::exists(lockPath));
    QVERIFY(QFileInfo::exists(socketPath));

    // Both leftovers must be overcome: the lock names a process that no longer runs, and an old
    // socket file would keep a new server from listening under that name.
    SingleInstance next(folder.path());
    QCOMPARE(next.claim(), Claim::Running);
    QVERIFY(next.holdsLock());
    QVERIFY(next.isListening());
    QLockFile lock(lockPath);
    qint64 pid = 0;
    QString host, app;
    QVERIFY(lock.getLockInfo(&pid, &host, &app));
    // The lock now names this process, so it was taken anew and not just ignored.
    QCOMPARE(pid, QCoreApplication::applicationPid());

    QSignalSpy shown(&next, &SingleInstance::showRequested);
    LaterStart later(folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), Patience);
    QCOMPARE(later.claim(), Claim::Shown);
    QCOMPARE(shown.count(), 1);
}

void TestSingleInstance::stoppedHolderIsAskedWithoutHanging()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Holder holder(folder.path());
    QVERIFY(holder.process().waitForStarted(Patience));
    QTRY_VERIFY_WITH_TIMEOUT(holder.said().contains(QStringLiteral("held")), Patience);

    // A holder that cannot answer still gets the request, and the later
    // start ends without an answer.
    ::kill(pid_t(holder.process().processId()), SIGSTOP);
    // The system still accepts the connection and stores the bytes for a stopped process. The
    // request can be sent, but no answer comes, so the claim has to give up waiting by itself.
    LaterStart later(folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), Patience);
    // Asked lies between the other two results: the request went out, unlike with NoAnswer, but
    // was not confirmed, unlike with Shown.
    QCOMPARE(later.claim(), Claim::Asked);
    QVERIFY(!later.heldLock());
    QVERIFY(!holder.said().contains(QStringLiteral("shown")));

    ::kill(pid_t(holder.process().processId()), SIGCONT);
    // The stored request is read once the holder goes on, although the start that sent it has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(holder.said().contains(QStringLiteral("shown")), Patience);
}

void TestSingleInstance::holderThatDoesNotListenIsNoAnswer()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A bare lock without a server: the folder is taken, yet there is nobody to connect to.
    QLockFile taken(folder.filePath(QStringLiteral("KivoVorlix.lock")));
    QVERIFY(taken.tryLock(0));

    // Needs no thread of its own, since no answer has to come from this event loop.
    SingleInstance later(folder.path());
    QCOMPARE(later.claim(), Claim::NoAnswer);
    QVERIFY(!later.holdsLock());
    QVERIFY(!later.isListening());
    QVERIFY(taken.isLocked());
}

void TestSingleInstance::serverIgnoresAnythingButShow_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("shows");
    QTest::newRow("request") << QByteArray("show\n") << true;
    // Just the first line counts: two requests in one connection give one signal and one "ok".
    QTest::newRow("request, then more") << QByteArray("show\nshow\nquit\n") << true;
    QTest::newRow("other word") << QByteArray("quit\n") << false;
    QTest::newRow("upper case") << QByteArray("SHOW\n") << false;
    QTest::newRow("no line end") << QByteArray("show ") << false;
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string. It is 3 bytes, then "show" and the line end, 8 in all. The word inside does not
    // count, as the line does not begin with it.
    QTest::newRow("binary") << QByteArray("\x00\xff\x01show\n", 8) << false;
    // 65536 bytes without a line end: the server has to end the connection although no line is
    // ever complete.
    QTest::newRow("long") << QByteArray(64 * 1024, 'x') << false;
}

void TestSingleInstance::serverIgnoresAnythingButShow()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, shows);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SingleInstance first(folder.path());
    QCOMPARE(first.claim(), Claim::Running);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    QLocalSocket client;
    QByteArray answer;
    // The answer may come in pieces while the wait below runs the event loop; the readAll after it
    // fetches what is left when the connection has ended.
    connect(&client, &QLocalSocket::readyRead, this, [&] { answer += client.readAll(); });
    client.connectToServer(first.serverName());
    QVERIFY(client.waitForConnected(Patience));
    client.write(sent);
    // The server ends every connection itself.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, Patience);
    answer += client.readAll();
    QCOMPARE(answer, shows ? QByteArray("ok\n") : QByteArray());
    QCOMPARE(shown.count(), shows ? 1 : 0);

    // The server still answers a proper request afterwards.
    LaterStart later(folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), Patience);
    QCOMPARE(later.claim(), Claim::Shown);
    // One more than before, so the request is counted whether or not the first connection showed
    // anything: 2 after a valid one, otherwise 1.
    QCOMPARE(shown.count(), shows ? 2 : 1);
}

void TestSingleInstance::whatStandsAtTheLocksName_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("refusal"); // empty: the folder is taken

    // The three links are replaced by a real lock; the folder and the FIFO are refused with a
    // reason. The texts are parts of the German message and must follow it when it changes.
    QTest::newRow("dangling link") << QStringLiteral("dangling") << QString();
    QTest::newRow("link to a file elsewhere") << QStringLiteral("link") << QString();
    QTest::newRow("link to a folder") << QStringLiteral("folderlink") << QString();
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("Unter diesem Namen liegt ein Ordner.");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("Sie ist eine benannte Pipe (FIFO)");
}

void TestSingleInstance::whatStandsAtTheLocksName()
{
    QFETCH(QString, planted);
    QFETCH(QString, refusal);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("data"))));
    // Lies beside the data folder, so whatever is written through a link ends up outside it and
    // can be noticed.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("elsewhere"))));
    const QString data = folder.filePath(QStringLiteral("data"));
    const QString lock = QDir(data).filePath(QStringLiteral("KivoVorlix.lock"));
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere/file"));
    const QByteArray lockPath = QFile::encodeName(lock);
    if (planted == QLatin1String("dangling")) {
        // The target is not created. A lock that followed the link would create it, and the check
        // for its existence below would fail.
        QVERIFY(QFile::link(elsewhere, lock));
    } else if (planted == QLatin1String("link")) {
        QFile file(elsewhere);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Six letters and the line end make 7 bytes. The same text is read back after the claim to
        // show that the target was not overwritten.
        QCOMPARE(file.write("bleibt\n"), qint64(7));
        file.close();
        QVERIFY(QFile::link(elsewhere, lock));
    } else if (planted == QLatin1String("folderlink")) {
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("elsewhere")), lock));
    } else if (planted == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(lock));
    } else {
        QCOMPARE(::mkfifo(lockPath.constData(), 0600), 0);
    }

    // Stays empty except in the FIFO row, so the watching thread runs only there. It has to start
    // before the claim, which could otherwise hang for good if it opened the FIFO for reading.
    std::optional<FifoWatch> watch;
    if (planted == QLatin1String("fifo"))
        watch.emplace(lock);
    SingleInstance instance(data);
    const Claim claim = instance.claim();
    if (watch) {
        // The FIFO must be recognised without being opened. The count is read before reset() ends
        // the thread and removes the counter.
        QCOMPARE(watch->readersSeen(), 0);
        watch.reset();
    }

    if (refusal.isEmpty()) {
        QCOMPARE(claim, Claim::Running);
        QVERIFY(instance.holdsLock());
        // The lock took the link's place; what it led to is untouched.
        struct stat st;
        // lstat looks at the name itself and does not follow a link, so a regular file here proves
        // that the link is gone.
        QCOMPARE(::lstat(lockPath.constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        // The target exists only where the test made it: true in the row "link", false for the
        // dangling link and the link to a folder.
        QCOMPARE(QFileInfo::exists(elsewhere), planted == QLatin1String("link"));
        if (planted == QLatin1String("link")) {
            QFile file(elsewhere);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("bleibt\n"));
        }
        QVERIFY(QDir(folder.filePath(QStringLiteral("elsewhere"))).entryList(QDir::Files).size() <= 1);
    } else {
        QCOMPARE(claim, Claim::Refused);
        QVERIFY(!instance.holdsLock());
        // The message has to name the path in the way the platform writes it, so that the user
        // finds what stands in the way.
        QVERIFY2(instance.refusal().contains(QDir::toNativeSeparators(lock)), qPrintable(instance.refusal()));
        QVERIFY2(instance.refusal().contains(refusal), qPrintable(instance.refusal()));
        // Left as it was.
        QVERIFY(QFileInfo(lock).exists() && !QFileInfo(lock).isFile());
    }
}

// Written by hand instead of with a QtTest macro, because the same program also serves as the
// child process that Holder starts.
int main(int argc, char *argv[])
{
    // Has to come before the application object, since holdFolder makes its own and a process may
    // have just one. It also keeps --hold away from QtTest, which would not know that option.
    if (argc == 3 && std::strcmp(argv[1], HoldArgument) == 0)
        return holdFolder(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
