// A later start on the same data folder brings the running program's main
// window back: the real windows, the real lock and local socket.
#include "platform/apppaths.h"
#include "mainwindowrig.h"
#include "platform/onlinecheck.h"
#include "platform/singleinstance.h"
#include "windows/programwindows.h"

#include "widgetlookup.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kivo;
using testsupport::part;

namespace {
constexpr int Patience = 20000;
} // namespace

class TestSecondStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void laterStartShowsTheMainWindow_data();
    void laterStartShowsTheMainWindow();

private:
    QTemporaryDir m_home;
};

void TestSecondStart::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return false; });
}

void TestSecondStart::laterStartShowsTheMainWindow_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("minimized") << QStringLiteral("minimized");
    QTest::newRow("hidden to the tray") << QStringLiteral("hidden");
    QTest::newRow("behind another window") << QStringLiteral("behind");
}

void TestSecondStart::laterStartShowsTheMainWindow()
{
    QFETCH(QString, state);
    ProgramWindowsRig windows;
    TfrmMainKivoVorlix &main = windows.frmMainKivoVorlix;
    part<QTimer>(&main, "startTimer")->stop();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QWidget other;
    other.resize(200, 100);
    if (state == QLatin1String("behind")) {
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), Patience);
        QVERIFY(!main.isActiveWindow());
    } else {
        main.showMinimized();
        if (state == QLatin1String("hidden"))
            main.hide();
        QTRY_VERIFY_WITH_TIMEOUT(main.isMinimized() || !main.isVisible(), Patience);
    }

    QVERIFY(AppPaths::ensureDataFolder());
    SingleInstance first(AppPaths::dataFolder());
    QCOMPARE(first.claim(), SingleInstance::Claim::Running);
    windows.followShowRequests(first);

    // The later start blocks until answered, so it runs on a thread of its own.
    SingleInstance::Claim laterClaim = SingleInstance::Claim::Running;
    std::unique_ptr<QThread> later(QThread::create([&laterClaim] {
        SingleInstance instance(AppPaths::dataFolder());
        laterClaim = instance.claim();
    }));
    later->start();
    QTRY_VERIFY_WITH_TIMEOUT(later->isFinished(), Patience);
    QCOMPARE(laterClaim, SingleInstance::Claim::Shown);

    QTRY_VERIFY_WITH_TIMEOUT(main.isVisible(), Patience);
    QVERIFY(!main.isMinimized());
    // The window system's focus (offscreen, a hidden window keeps it, so the
    // window behind another one is the case that shows the activation).
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), main.windowHandle(), Patience);
}

QTEST_MAIN(TestSecondStart)
#include "tst_secondstart.moc"
