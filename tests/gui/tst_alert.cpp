// The alert after a refresh that brought a new top headline: the program
// with its news column, no main window.
#include "newscolumnrig.h"
#include "windows/newsalert.h"
#include "ticker/ticker.h"
#include "windows/setuppanel.h"
#include "windows/trayicon.h"
#include "windows/newspopup.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace kivo;
using testsupport::part;

// QtTest calls init() and cleanup() around each test function and each row of gating, so no alert
// state carries over in the objects. What persists is the home directory, which is made once for
// the whole run.
class TestAlert : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void soundFileIsPutInPlace();
    void gating_data();
    void gating();
    void refreshWithNewTopHeadlineAlerts();

private:
    QTemporaryDir m_home;
    std::unique_ptr<NewsColumnRig> m_column;
    // Owned here; the alert gets only the bare pointer through setPopup().
    std::unique_ptr<TfrmNewsPopUp> m_popup;
};

void TestAlert::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });
    // No session bus, so no desktop notifications: the popup window shows
    // whatever the desktop the tests run in has (tst_desktopnotify has a bus).
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray("unix:path=") + QFile::encodeName(m_home.filePath(QStringLiteral("no-bus"))));
}

// The data directory goes before the column is built, so the new column starts without headlines
// kept there by an earlier test and its first refresh has news to report.
void TestAlert::init()
{
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
    m_column = std::make_unique<NewsColumnRig>();
    m_popup = std::make_unique<TfrmNewsPopUp>();
    m_column->program().alert().setPopup(m_popup.get());
}

void TestAlert::cleanup()
{
    m_popup.reset();
    m_column.reset();
}

// Building the column is what puts the file in place, so each step here makes a new column and
// then looks at the file.
void TestAlert::soundFileIsPutInPlace()
{
    // Created through the umask, as every other file of the user's.
    for (const mode_t mask : {mode_t(077), mode_t(022)}) {
        // The old column goes before its file is removed, so only the construction below can bring
        // the file back.
        m_column.reset();
        QVERIFY(QFile::remove(NewsAlert::soundFilePath()));
        // The umask belongs to the whole process. It is put back right after the construction,
        // before a failing check could leave the function with it changed. The expected modes are
        // 0600 for 077 and 0644 for 022.
        const mode_t before = ::umask(mask);
        m_column = std::make_unique<NewsColumnRig>();
        ::umask(before);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(NewsAlert::soundFilePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0666 & ~mask);
    }

    QFile wav(NewsAlert::soundFilePath());
    QVERIFY(wav.open(QIODevice::ReadOnly));
    // A WAVE file begins with "RIFF", four bytes of length and then "WAVE" at offset 8, so twelve
    // bytes are enough.
    const QByteArray head = wav.read(12);
    QVERIFY(head.startsWith("RIFF"));
    QCOMPARE(head.mid(8, 4), QByteArray("WAVE"));
    QVERIFY(wav.size() > 1000);
    // A file the user put there is left alone.
    wav.close();
    // WriteOnly truncates, so the file holds just this text afterwards.
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.write("eigener Ton");
    wav.close();
    m_column = std::make_unique<NewsColumnRig>();
    QVERIFY(wav.open(QIODevice::ReadOnly));
    QCOMPARE(wav.readAll(), QByteArray("eigener Ton"));
}

// The first five columns are the situation, the last three the outcome. Blinking depends on the
// active check alone, the popup on its own box as well, and a sound needs the alert box, the sound
// box and the file together.
void TestAlert::gating_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("alert");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("wavPresent");
    QTest::addColumn<bool>("blinks");
    QTest::addColumn<int>("sounds");
    QTest::addColumn<bool>("popupShown");
    QTest::newRow("ticker active: nothing") << true << true << true << true << true << false << 0 << false;
    QTest::newRow("background, all on") << false << true << true << true << true << true << 1 << true;
    QTest::newRow("alert off: no sound, popup still") << false << false << true << true << true << true << 0 << true;
    QTest::newRow("sound off, popup off") << false << true << false << false << true << true << 0 << false;
    QTest::newRow("sound off, popup on") << false << true << false << true << true << true << 0 << true;
    QTest::newRow("all off: still blinks") << false << false << false << false << true << true << 0 << false;
    QTest::newRow("sound file missing") << false << true << true << true << false << true << 0 << true;
}

void TestAlert::gating()
{
    QFETCH(bool, active);
    QFETCH(bool, alert);
    QFETCH(bool, sound);
    QFETCH(bool, popup);
    QFETCH(bool, wavPresent);
    QFETCH(bool, blinks);
    QFETCH(int, sounds);
    QFETCH(bool, popupShown);

    m_column->program().alert().setApplicationActiveCheck([active] { return active; });
    SetupPanel *panel = part<SetupPanel>(&*m_column, "setupPanel");
    part<QCheckBox>(panel, "alertBox")
        ->setChecked(alert); // its reaction sets the other two; the stored values come after
    part<QCheckBox>(panel, "soundBox")->setChecked(sound);
    part<QCheckBox>(panel, "popupBox")->setChecked(popup);
    if (!wavPresent)
        QVERIFY(QFile::remove(NewsAlert::soundFilePath()));
    // Taken before the announcement, for with the program active the hint must stay exactly as it
    // was.
    const QString hintBefore = m_column->program().tray().hint();

    // Called directly, so no feed is needed. The checks follow without a wait: tray, sound count
    // and popup must have reacted by the time the call returns.
    m_column->program().AnnounceNewHeadlines();
    QCOMPARE(m_column->program().tray().isAnimated(), blinks);
    QCOMPARE(m_column->program().tray().hint(), blinks ? QStringLiteral("News Aktualisiert!") : hintBefore);
    QCOMPARE(m_column->program().alert().soundsPlayed(), sounds);
    QCOMPARE(m_popup->isVisible(), popupShown);
    if (popupShown)
        QCOMPARE(m_popup->windowTitle(), m_column->program().title());
}

// Takes the whole way from feed to alert: a local server answers for the news sources, and the
// refresh itself must decide whether there is something to announce.
void TestAlert::refreshWithNewTopHeadlineAlerts()
{
    TestHttpServer server;
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(info.title,
                                              QStringLiteral("http://") + server.hostPort() + QStringLiteral("/a"), 2);
        server.setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                   : fixtures::rdf(items, info.firstItemIndex == 2));
    }
    FeedEndpoints endpoints;
    // All hosts are the same server, so the path alone tells it which feed is wanted.
    endpoints.HeiseHost = endpoints.GolemHost = endpoints.PcweltHost = endpoints.CbaseHost = server.hostPort();
    endpoints.ProductHomePage = server.url(QStringLiteral("/start")).toString();
    m_column->ticker().refresh().setEndpoints(endpoints);
    m_column->program().alert().setApplicationActiveCheck([] { return false; });

    QVERIFY(m_column->refresh());
    QVERIFY(m_column->program().tray().isAnimated());
    QVERIFY(m_popup->isVisible());
    // Frames change while it blinks.
    const int frame = m_column->program().tray().iconIndex();
    QTRY_VERIFY_WITH_TIMEOUT(m_column->program().tray().iconIndex() != frame, 3000);

    // Unchanged feeds: no new alert.
    m_column->program().tray().setAnimated(false);
    // Tray and popup are put back to rest by hand; otherwise the state left by the first alert
    // could not be told from a second one.
    m_popup->hide();
    QVERIFY(m_column->refresh());
    QVERIFY(!m_column->program().tray().isAnimated());
    QVERIFY(!m_popup->isVisible());
}

QTEST_MAIN(TestAlert)
#include "tst_alert.moc"
