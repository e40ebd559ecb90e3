// The program's secondary windows under a real window manager (openbox on
// Xvfb): the title-bar buttons it grants them, and where boxes stand when
// the search window, which stays on top, is open.
#include "kit/x11window.h"
#include "windows/datainfo.h"
#include "mainwindowrig.h"
#include "windows/mainwindow.h"
#include "windows/newssearch.h"

#include "platform/onlinecheck.h"
#include "ticker/ticker.h"

#include "widgetlookup.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace kivo;
using testsupport::part;

namespace {

constexpr int Patience = 15000;

QString xprop(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString windowProperty(const QWidget *window, const QString &property)
{
    return xprop({QStringLiteral("-id"), QString::number(window->winId()), property});
}

// The program's windows as the window manager stacks them, bottom first.
QList<WId> stacking()
{
    QList<WId> windows;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    const QString line = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    for (auto it = id.globalMatch(line); it.hasNext();)
        windows << it.next().captured().toULongLong(nullptr, 16);
    return windows;
}

// Whether the window manager stacks `upper` above `lower`.
bool above(const QWidget *upper, const QWidget *lower)
{
    const QList<WId> order = stacking();
    const qsizetype u = order.indexOf(upper->winId());
    const qsizetype l = order.indexOf(lower->winId());
    return u >= 0 && l >= 0 && u > l;
}

// The box of that name the program shows, whichever window it belongs to.
QMessageBox *shownBox(const QString &name)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (box && box->objectName() == name && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void titleBarButtons_data();
    void titleBarButtons();
    void boxesStandAboveTheSearchWindow();

private:
    QTemporaryDir m_home;
    QProcess m_openbox;
};

void TestWindowManager::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (const char *needed : {"openbox", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(needed)).isEmpty())
            QSKIP(qPrintable(
                QStringLiteral("%1 fehlt (scripts/install-deps.sh installiert es)").arg(QString::fromLatin1(needed))));
    }
    m_openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(m_openbox.waitForStarted());
    QVERIFY2(QTest::qWaitFor(
                 [] {
                     return xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                         .contains(QStringLiteral("window id"));
                 },
                 Patience),
             "openbox did not take the display");
}

void TestWindowManager::cleanupTestCase()
{
    m_openbox.terminate();
    if (!m_openbox.waitForFinished(3000)) {
        m_openbox.kill();
        m_openbox.waitForFinished();
    }
}

void TestWindowManager::titleBarButtons_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("minimisable");
    QTest::addColumn<bool>("resizable");
    QTest::newRow("search window") << QStringLiteral("search") << true << true;
    QTest::newRow("driver notice") << QStringLiteral("notice") << false << false;
}

void TestWindowManager::titleBarButtons()
{
    QFETCH(QString, window);
    QFETCH(bool, minimisable);
    QFETCH(bool, resizable);

    MainWindowRig main;
    part<QTimer>(&main, "startTimer")->stop();
    main.ticker().setRefreshTimerEnabled(false);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TfrmNewsSearch search(main.windowTitle(), main.newsModel(), main.dbModel());
    TfrmDataInfo notice(main.windowTitle(), &main);
    QWidget *shown = window == QLatin1String("search") ? static_cast<QWidget *>(&search) : &notice;
    if (shown == &notice)
        notice.setModal(false); // looked at, not answered
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    const QSize normalSize = shown->frameGeometry().size();

    // What the window asks the window manager for (Motif hints: flags,
    // functions, decorations).
    const QString motif = windowProperty(shown, QStringLiteral("_MOTIF_WM_HINTS"));
    static const QRegularExpression numbers(QStringLiteral("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)"));
    const QRegularExpressionMatch hints = numbers.match(motif);
    QVERIFY2(hints.hasMatch(), qPrintable(motif));
    const uint functions = hints.captured(2).toUInt(nullptr, 16);
    const uint decorations = hints.captured(3).toUInt(nullptr, 16);
    constexpr uint FunctionMinimise = 0x08, FunctionMaximise = 0x10, DecorationMinimise = 0x20,
                   DecorationMaximise = 0x40;
    QVERIFY2(!(functions & FunctionMaximise) && !(decorations & DecorationMaximise), qPrintable(motif));
    QCOMPARE(bool(functions & FunctionMinimise), minimisable);
    QCOMPARE(bool(decorations & DecorationMinimise), minimisable);

    // What openbox offers in the title bar and the window menu: it grants
    // maximising to every window that can be resized and minimising to all.
    QString actions;
    QVERIFY(QTest::qWaitFor(
        [&] {
            actions = windowProperty(shown, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
            return actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"));
        },
        Patience));
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")) == resizable, qPrintable(actions));
    if (!resizable)
        QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")), qPrintable(actions));
    if (shown == &notice) {
        // A dialog of the main window.
        QVERIFY2(windowProperty(shown, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                     .contains(QStringLiteral("= _NET_WM_WINDOW_TYPE_DIALOG")),
                 qPrintable(windowProperty(shown, QStringLiteral("_NET_WM_WINDOW_TYPE"))));
        QVERIFY(windowProperty(shown, QStringLiteral("WM_TRANSIENT_FOR"))
                    .contains(QStringLiteral("0x%1").arg(main.winId(), 0, 16)));
    }

    // What the window manager grants anyway is undone: the window comes back
    // at its size, in view.
    Qt::WindowStates refused = Qt::WindowMaximized;
    if (!minimisable)
        refused |= Qt::WindowMinimized;
    for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        if (!(refused & state))
            continue;
        shown->windowHandle()->setWindowStates(state);
        // The window manager's answer comes, and then the window's.
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(!(shown->windowState() & refused), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!windowProperty(shown, QStringLiteral("_NET_WM_STATE"))
                                         .contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED"))
                                     && !windowProperty(shown, QStringLiteral("_NET_WM_STATE"))
                                             .contains(QStringLiteral("_NET_WM_STATE_HIDDEN")),
                                 Patience);
        QTRY_COMPARE_WITH_TIMEOUT(shown->frameGeometry().size(), normalSize, Patience);
        QVERIFY(shown->isVisible());
    }
    shown->hide();
}

void TestWindowManager::boxesStandAboveTheSearchWindow()
{
    // An archive that does not open: the start tells it in a box, the
    // archive button in the driver notice.
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[ARCHIVE]\nDriver=QNOSUCH\n");
    ini.close();

    MainWindowRig main;
    part<QTimer>(&main, "startTimer")->stop();
    main.ticker().setRefreshTimerEnabled(false);
    TfrmNewsSearch search(main.windowTitle(), main.newsModel(), main.dbModel());
    TfrmDataInfo notice(main.windowTitle(), &main);
    main.setSecondaryWindows(nullptr, nullptr, &notice, &search);
    main.resize(900, 600);
    main.move(0, 0);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QMessageBox *archiveBox = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((archiveBox = shownBox(QStringLiteral("ArchiveError"))), Patience);
    archiveBox->done(QMessageBox::Ok);
    QTRY_VERIFY(!archiveBox->isVisible());

    main.bSuchenClick();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    QTRY_VERIFY_WITH_TIMEOUT(search.isActiveWindow(), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(above(&search, &main), Patience);

    // A box of the main window, while the user is in the search window.
    main.btnMailClick();
    QMessageBox *box = shownBox(QStringLiteral("KivoMessage"));
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTRY_VERIFY2_WITH_TIMEOUT(above(box, &search), "the box is under the search window", Patience);
    box->done(QMessageBox::Ok);
    QTRY_VERIFY(!box->isVisible());

    // The driver notice, from the archive button while the search is open.
    // The user goes back to the main window (as a click on it would: a
    // request of now, which openbox does not take for a stale one).
    X11Window::requestActivation(main.windowHandle());
    QTRY_VERIFY_WITH_TIMEOUT(main.isActiveWindow(), Patience);
    QVERIFY(above(&search, &main));
    bool noticeAbove = false;
    bool noticeSeen = false;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        if (!notice.isVisible())
            return;
        noticeSeen = true;
        noticeAbove = noticeAbove || above(&notice, &search);
        if (noticeAbove)
            notice.reject();
    });
    look.start(100);
    QTimer::singleShot(Patience, &notice, &QDialog::reject);
    main.bHistoryClick();
    QTRY_VERIFY_WITH_TIMEOUT(noticeSeen && !notice.isVisible(), Patience * 2);
    look.stop();
    QVERIFY2(noticeAbove, "the notice is under the search window");

    // A box while the user is in the main window.
    main.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(main.isActiveWindow(), Patience);
    main.btnMailClick();
    box = shownBox(QStringLiteral("KivoMessage"));
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTRY_VERIFY2_WITH_TIMEOUT(above(box, &search), "the box is under the search window", Patience);
    box->done(QMessageBox::Ok);
}

int main(int argc, char **argv)
{
    // A real X server is needed (xvfb-run); the test starts its window manager.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestWindowManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowmanager.moc"
