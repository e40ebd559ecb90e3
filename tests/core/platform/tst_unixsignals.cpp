/*
 * Sends real Unix signals to the test process itself and checks that UnixSignalWatcher passes them
 * on as Qt signals from the event loop. The tests look up the kernel's present disposition with
 * currentAction() and compare the recorded signal numbers with numbers(). Dispositions belong to
 * the whole process, so watchers influence each other even as separate objects. Each test
 * therefore keeps its watchers local, and they are gone before the next test starts.
 */
#include "platform/unixsignals.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

#include <unistd.h>

using kivo::UnixSignalWatcher;

namespace {

// Passing a null new action makes sigaction() a pure query, so looking never changes the
// disposition. The struct keyword is needed because the function of the same name hides the type.
struct sigaction currentAction(int signalNumber)
{
    struct sigaction action = {};
    ::sigaction(signalNumber, nullptr, &action);
    return action;
}

// Takes the first argument of each recorded emission in order of arrival, so one comparison checks
// count, order and value together.
QList<int> numbers(const QSignalSpy &spy)
{
    QList<int> result;
    for (const QList<QVariant> &args : spy)
        result.append(args.at(0).toInt());
    return result;
}

} // namespace

class TestUnixSignals : public QObject
{
    Q_OBJECT

private slots:
    void deliversSignalOnEventLoop_data();
    void deliversSignalOnEventLoop();
    void tellsEveryWatcherOfThatSignalOnly();
    void skipsWatcherDeletedDuringDelivery();
    void restoresPreviousDisposition();
    void refusesSignalsThatCannotBeCaught_data();
    void refusesSignalsThatCannotBeCaught();
};

void TestUnixSignals::deliversSignalOnEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("viaKill");

    QTest::newRow("SIGTERM raise") << int(SIGTERM) << false;
    QTest::newRow("SIGINT raise") << int(SIGINT) << false;
    // raise() aims at the calling thread, while kill() aims at the process, where any thread that
    // does not block the signal may run the handler.
    QTest::newRow("SIGTERM kill") << int(SIGTERM) << true;
    QTest::newRow("SIGINT kill") << int(SIGINT) << true;
}

void TestUnixSignals::deliversSignalOnEventLoop()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, viaKill);

    UnixSignalWatcher watcher;
    watcher.watch(SIGTERM);
    watcher.watch(SIGINT);
    watcher.watch(signalNumber); // a second watch() must not register twice
    QSignalSpy spy(&watcher, &UnixSignalWatcher::unixSignal);

    const struct sigaction installed = currentAction(signalNumber);
    // Checked before sending: under SIG_DFL the signal would end the test process instead of
    // failing a comparison.
    QVERIFY(installed.sa_handler != SIG_DFL && installed.sa_handler != SIG_IGN);
    // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR in code
    // that knows nothing of the watcher.
    QVERIFY(installed.sa_flags & SA_RESTART);

    QCOMPARE(viaKill ? ::kill(::getpid(), signalNumber) : ::raise(signalNumber), 0);
    // The handler only queues the number; the Qt signal comes from the event loop.
    QCOMPARE(spy.count(), 0);
    QVERIFY(spy.wait());
    // One more pass gives a duplicate emission the chance to arrive, so the comparison below can
    // catch a double registration.
    QCoreApplication::processEvents();
    QCOMPARE(numbers(spy), QList<int>{signalNumber});
}

void TestUnixSignals::tellsEveryWatcherOfThatSignalOnly()
{
    UnixSignalWatcher both;
    both.watch(SIGTERM);
    both.watch(SIGINT);
    UnixSignalWatcher interruptOnly;
    interruptOnly.watch(SIGINT);
    QSignalSpy bothSpy(&both, &UnixSignalWatcher::unixSignal);
    QSignalSpy interruptSpy(&interruptOnly, &UnixSignalWatcher::unixSignal);

    // Both signals are raised before the event loop runs again, so the two numbers wait together
    // and must come out in the order they were raised.
    QCOMPARE(::raise(SIGTERM), 0);
    QCOMPARE(::raise(SIGINT), 0);
    QTRY_COMPARE(bothSpy.count(), 2);
    QCoreApplication::processEvents();

    QCOMPARE(numbers(bothSpy), (QList<int>{SIGTERM, SIGINT}));
    QCOMPARE(numbers(interruptSpy), QList<int>{SIGINT});
}

void TestUnixSignals::skipsWatcherDeletedDuringDelivery()
{
    UnixSignalWatcher first;
    first.watch(SIGUSR2);
    auto second = std::make_unique<UnixSignalWatcher>();
    second->watch(SIGUSR2);
    QSignalSpy firstSpy(&first, &UnixSignalWatcher::unixSignal);
    QSignalSpy secondSpy(second.get(), &UnixSignalWatcher::unixSignal);
    // The spy connected earlier and so records the emission before this lambda deletes the other
    // watcher. The test needs first to be told before second. On the later raise the pointer is
    // already empty and reset() does nothing.
    connect(&first, &UnixSignalWatcher::unixSignal, this, [&second] { second.reset(); });

    QCOMPARE(::raise(SIGUSR2), 0);
    QVERIFY(firstSpy.wait());
    QCoreApplication::processEvents();
    QVERIFY(!second);
    QCOMPARE(secondSpy.count(), 0);
    QCOMPARE(numbers(firstSpy), QList<int>{SIGUSR2});

    // The remaining watcher still keeps the handler installed.
    QCOMPARE(::raise(SIGUSR2), 0);
    QVERIFY(firstSpy.wait());
    QCOMPARE(firstSpy.count(), 2);
}

void TestUnixSignals::restoresPreviousDisposition()
{
    struct sigaction ignore = {};
    // Starting from SIG_IGN lets the end of the test tell a true restore from a mere reset to
    // SIG_DFL.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction original = {};
    QCOMPARE(::sigaction(SIGUSR1, &ignore, &original), 0);

    {
        UnixSignalWatcher first;
        first.watch(SIGUSR1);
        {
            UnixSignalWatcher second;
            second.watch(SIGUSR1);
            QSignalSpy secondSpy(&second, &UnixSignalWatcher::unixSignal);
            QCOMPARE(::raise(SIGUSR1), 0);
            QVERIFY(secondSpy.wait());
        }
        // One watcher left: still caught and delivered.
        QVERIFY(currentAction(SIGUSR1).sa_handler != SIG_IGN);
        // This spy starts after the first raise, so only the second one may show up in it.
        QSignalSpy firstSpy(&first, &UnixSignalWatcher::unixSignal);
        QCOMPARE(::raise(SIGUSR1), 0);
        QVERIFY(firstSpy.wait());
        QCOMPARE(numbers(firstSpy), QList<int>{SIGUSR1});
    }
    // The result is kept and the original disposition put back before the check, because a failing
    // QVERIFY returns at once and would leave SIGUSR1 ignored for the process.
    const bool restored = currentAction(SIGUSR1).sa_handler == SIG_IGN;
    ::sigaction(SIGUSR1, &original, nullptr);
    QVERIFY(restored);
}

void TestUnixSignals::refusesSignalsThatCannotBeCaught_data()
{
    QTest::addColumn<int>("signalNumber");

    // Signal numbers run from 1 to NSIG - 1, so the first three rows lie outside. SIGKILL and
    // SIGSTOP lie inside, but the kernel accepts no handler for them.
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -3;
    QTest::newRow("beyond NSIG") << int(NSIG);
    QTest::newRow("SIGKILL") << int(SIGKILL);
    QTest::newRow("SIGSTOP") << int(SIGSTOP);
}

void TestUnixSignals::refusesSignalsThatCannotBeCaught()
{
    QFETCH(int, signalNumber);

    UnixSignalWatcher watcher;
    // An expected message that never comes fails the test, so the warning is required, not just
    // tolerated. The blank after %1 ends the number: the pattern for 9 does not match 90.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unix-Signal %1 ").arg(signalNumber)));
    watcher.watch(signalNumber);
    // Only numbers inside the range have a disposition to look up; for the others the warning is
    // the whole check.
    if (signalNumber > 0 && signalNumber < NSIG)
        QVERIFY(currentAction(signalNumber).sa_handler == SIG_DFL);
}

QTEST_GUILESS_MAIN(TestUnixSignals)
#include "tst_unixsignals.moc"
