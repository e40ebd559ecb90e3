// The data folder turns read-only, or its disk fills up, while the ticker
// runs or before it starts: saving the settings fails with a German message
// and leaves the old setup.ini as it was, the headline list goes on, the
// archive stays sound, and once the fault is gone nothing is missing.
#include "newscolumnrig.h"
#include "ticker/ticker.h"
#include "windows/setuppanel.h"
#include "archive/archivestore.h"
#include "feeds/headlinegrid.h"
#include "platform/onlinecheck.h"

#include "archivetestdb.h"
#include "archivinghost.h"
#include "feedfixtures.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;
using testsupport::part;

namespace {

// The data rows carry this as an int column, and MAKE_FAULTY_HOME casts it back.
enum class Fault { ReadOnly, DiskFull };

// A file that can't be opened gives the same empty result as an empty file. Comparing with known
// non-empty content therefore also fails when the file has vanished.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A home folder whose data folder can be locked (immutable, as root ignores
// permission bits) or lives on a small disk that can be filled up.
class FaultyHome
{
public:
    // A failed mount is not an error here: m_mounted stays false, the data folder is made on the
    // ordinary disk, and unavailable() gives the reason that lets the test skip.
    explicit FaultyHome(Fault fault)
        : m_fault(fault)
    {
        if (fault == Fault::DiskFull) {
            m_mounted = QProcess::execute(QStringLiteral("mount"),
                                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                           QStringLiteral("size=4m"), QStringLiteral("tmpfs"), m_dir.path()})
                        == 0;
        }
        // This has to follow the mount: a folder made earlier would lie hidden beneath the tmpfs,
        // and the data would not be on the small disk.
        QDir().mkpath(dataFolder());
    }
    // Undoes the fault while m_dir still exists, since QTemporaryDir can't delete an immutable
    // folder or one that is still a mount point. In the window tests the home is a local that goes
    // before cleanup() drops m_window, so files may still be open on the disk; `umount -l`
    // detaches it even then.
    ~FaultyHome()
    {
        clear();
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }

    // Empty when the fault can be made here; otherwise why not.
    QString unavailable() const
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        if (m_fault == Fault::DiskFull && !m_mounted)
            return QStringLiteral("mount -t tmpfs is not permitted here");
        return QString();
    }

    QString path() const { return m_dir.path(); }
    QString dataFolder() const { return m_dir.filePath(QStringLiteral("data")); }
    QString dataFile(const QString &name) const { return dataFolder() + QLatin1Char('/') + name; }

    // Brings the fault about and tells whether it really took hold; the tests wrap the call in
    // QVERIFY, so none goes on with a working folder by mistake. Call it after setup.ini and any
    // other starting files are written.
    bool apply()
    {
        if (m_fault == Fault::ReadOnly) {
            // The immutable flag on a folder stops entries from being created, renamed or removed
            // in it. Files already there can still be written in place, so an archive opened
            // earlier may or may not take new rows.
            m_applied = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), dataFolder()}) == 0;
            return m_applied;
        }
        // Fill the disk to its last byte.
        QFile filler(m_dir.filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        // Set before the filling starts, so that clear() removes the filler even if the probe
        // below finds that the disk is not full.
        m_applied = true;
        // Repeats one block size until a write comes back short, then goes on with a quarter of
        // it: 1 MiB, 256 KiB, 64 KiB and so on down to 4 bytes and 1 byte. 1 MiB is a power of
        // four, so the division reaches exactly 1, and the next one gives 0 and ends the loop. The
        // file is unbuffered because a buffered write would report success before the disk had
        // refused it.
        for (qint64 block = 1024 * 1024; block >= 1; block /= 4) {
            const QByteArray bytes(block, 'f');
            while (filler.write(bytes) == block) { }
        }
        // A second file has to fail on its first byte, which shows that other files get no room
        // either. Being unable to create the probe counts as failure of apply(), not as a full
        // disk. The probe is removed so that it doesn't stay in the home folder.
        QFile probe(m_dir.filePath(QStringLiteral("probe")));
        const bool full = probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && probe.write("x", 1) != 1;
        probe.close();
        probe.remove();
        return full;
    }

    // Can be called repeatedly: the tests call it midway to end the fault and the destructor calls
    // it again, when m_applied is already false and nothing happens.
    void clear()
    {
        if (!m_applied)
            return;
        m_applied = false;
        if (m_fault == Fault::ReadOnly)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), dataFolder()});
        else
            QFile::remove(m_dir.filePath(QStringLiteral("filler")));
    }

private:
    QTemporaryDir m_dir;
    Fault m_fault;
    // True when the constructor's own mount succeeded; it guards the umount in the destructor.
    bool m_mounted = false;
    // True while there is a fault, or part of one, for clear() to undo.
    bool m_applied = false;
};

// The beginning of each setup.ini written here; the tests compare against it to see that the file
// survived. Its interval of 7 differs from the 20 set later, so a save that got through would
// show.
const QByteArray OldSettings = "[SETUP]\nintervall=7\nmirc=0\nownhp=0\n";

} // namespace

// Each window test makes its home folder first, then the window in m_window, and calls apply() at
// the moment the fault should strike. The window is a member, not a local, so that cleanup() can
// end it even when a failed check leaves the test early.
class TestLockedFull : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void listAndArchiveGoOn_data();
    void listAndArchiveGoOn();
    void settingsSaveFailsClearly_data();
    void settingsSaveFailsClearly();
    void faultBeforeStart_data();
    void faultBeforeStart();
    void articleFileKeptWhole_data();
    void articleFileKeptWhole();
    void archivingTellsAFullDisk_data();
    void archivingTellsAFullDisk();

private:
    void serve(const QString &age);
    QStringList titles(const QString &age) const;
    void writeSetup(const FaultyHome &home, const QByteArray &moreSettings = QByteArray());
    bool refresh();

    TestHttpServer m_server;
    std::unique_ptr<NewsColumnRig> m_window;
};

void TestLockedFull::initTestCase()
{
    OnlineCheck::setOverride([] { return true; });
    m_server.setBody(QStringLiteral("/KivoVorlix"), "<html><body>Start</body></html>", "text/html");
}

// Runs after each data row, including failed and skipped ones, so m_window may be null: a skipped
// row never made a window, and archivingTellsAFullDisk() works without one.
void TestLockedFull::cleanup()
{
    if (m_window)
        m_window->setup().end(true); // no modal box at the end of a test
    m_window.reset();
}

void TestLockedFull::cleanupTestCase()
{
    OnlineCheck::setOverride({});
    qunsetenv("KIVOVORLIX_HOME");
}

// Gives each news source a feed of two headlines whose titles begin with `age`, replacing what the
// server delivered before. Going from "Alt" to "Neu" thus makes the next refresh bring entirely
// new titles.
void TestLockedFull::serve(const QString &age)
{
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(age + QLatin1Char(' ') + info.title,
                                              QStringLiteral("http://www.example.invalid/") + info.subscriptionKey, 2);
        m_server.setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                     : fixtures::rdf(items, info.firstItemIndex == 2));
    }
}

// The titles that serve() hands out for the same `age`, in the order of allNewsSources(). Both
// build them with fixtures::numbered(), so the prefix and the count of 2 must stay alike in the
// two; the link is left empty because just the title is taken.
QStringList TestLockedFull::titles(const QString &age) const
{
    QStringList list;
    for (NewsSource source : allNewsSources()) {
        for (const fixtures::Item &item :
             fixtures::numbered(age + QLatin1Char(' ') + sourceInfo(source).title, QString(), 2))
            list << item.first;
    }
    return list;
}

// Overwrites setup.ini and points the hosts at the test server. `moreSettings` goes in before the
// [HOSTS] line so that its keys still belong to [SETUP]. A single arg() fills all the %1 places.
void TestLockedFull::writeSetup(const FaultyHome &home, const QByteArray &moreSettings)
{
    QFile ini(home.dataFile(QStringLiteral("setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(OldSettings + moreSettings);
    ini.write(QStringLiteral("[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%1/KivoVorlix\n")
                  .arg(m_server.hostPort())
                  .toUtf8());
}

bool TestLockedFull::refresh()
{
    return m_window->refresh();
}

// A macro because QSKIP has to return from the test itself, and because `home` must live as a
// local until the test ends. The environment variable and setup.ini are in place before a window
// is made; the fault is not yet applied.
#define MAKE_FAULTY_HOME(home, fault)                                                                                  \
    FaultyHome home{Fault(fault)};                                                                                     \
    if (!home.unavailable().isEmpty())                                                                                 \
        QSKIP(qPrintable(home.unavailable()));                                                                         \
    qputenv("KIVOVORLIX_HOME", home.path().toUtf8());                                                                  \
    writeSetup(home)

void TestLockedFull::listAndArchiveGoOn_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("data folder turns read-only") << int(Fault::ReadOnly);
    QTest::newRow("disk fills up") << int(Fault::DiskFull);
}

// The fault strikes between two refreshes with different titles, so the list shows whether the
// second refresh worked, while the archive may lag behind until the fault is gone.
void TestLockedFull::listAndArchiveGoOn()
{
    QFETCH(int, fault);
    MAKE_FAULTY_HOME(home, fault);
    serve(QStringLiteral("Alt"));
    m_window = std::make_unique<NewsColumnRig>();
    m_window->ticker().archive().open();
    QVERIFY(m_window->ticker().DbConnected());
    QVERIFY(refresh());
    QCOMPARE(faults::listedTitles(m_window->newsModel()), titles(QStringLiteral("Alt")));

    QVERIFY(home.apply());
    serve(QStringLiteral("Neu"));
    QVERIFY(refresh());
    QCOMPARE(faults::listedTitles(m_window->newsModel()), titles(QStringLiteral("Neu")));

    // Whatever the archive holds is whole and sound; the old headlines are all there.
    const QString archive = home.dataFile(QStringLiteral("KivoVorlix.sqlite"));
    QCOMPARE(faults::integrityCheck(archive), QStringLiteral("ok"));
    QSet<QString> stored;
    for (const ArchiveRow &row : faults::archivedRows(*&m_window->ticker().archive())) {
        QVERIFY2(!row.LINK.isEmpty() && row.GELESEN == QLatin1String("0") && row.TYP.size() == 1
                     && !row.DATUM.isEmpty(),
                 qPrintable(row.MELDUNG));
        stored.insert(row.MELDUNG);
    }
    const QStringList old = titles(QStringLiteral("Alt"));
    const QStringList news = titles(QStringLiteral("Neu"));
    const QSet<QString> oldSet(old.cbegin(), old.cend());
    const QSet<QString> newSet(news.cbegin(), news.cend());
    // The two checks bound the archive from both sides: no old headline is lost, and nothing is
    // stored that neither refresh delivered. With the read-only folder the new headlines may be
    // present or absent. unite() changes its object, hence the copy of oldSet.
    QVERIFY(stored.contains(oldSet));
    QVERIFY(QSet<QString>(oldSet).unite(newSet).contains(stored));
    if (Fault(fault) == Fault::DiskFull)
        QCOMPARE(stored, oldSet); // a refresh goes in whole or not at all

    // Once the fault is gone the next refresh archives what was missed.
    home.clear();
    // The server still delivers the "Neu" feeds, so this refresh offers the same headlines again.
    // The exact total of old plus new also shows that any of them stored during the fault are not
    // stored twice.
    QVERIFY(refresh());
    QCOMPARE(faults::archivedRows(*&m_window->ticker().archive()).size(), old.size() + news.size());
    QCOMPARE(faults::integrityCheck(archive), QStringLiteral("ok"));
}

void TestLockedFull::settingsSaveFailsClearly_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only data folder") << int(Fault::ReadOnly) << QStringLiteral("Schreibberechtigung");
    QTest::newRow("full disk") << int(Fault::DiskFull) << QStringLiteral("Datenträger voll");
}

// Saves three times: by request and at the program's end while the fault lasts, then from a fresh
// window once it is gone. File content and folder listing are compared after both failures.
void TestLockedFull::settingsSaveFailsClearly()
{
    QFETCH(int, fault);
    QFETCH(QString, reason);
    MAKE_FAULTY_HOME(home, fault);
    m_window = std::make_unique<NewsColumnRig>();
    const QString setupPath = home.dataFile(QStringLiteral("setup.ini"));
    const QByteArray before = readFile(setupPath);
    QVERIFY(before.startsWith(OldSettings));
    QVERIFY(home.apply());
    // Hidden files are listed too, so that a leftover temporary file with a leading dot would be
    // noticed.
    const QStringList filesBefore = QDir(home.dataFolder()).entryList(QDir::Files | QDir::Hidden);

    part<QSlider>(&*m_window, "intervalSlider")->setValue(20);
    QVERIFY(!m_window->setup().SaveSettings());
    const QString message = m_window->messages().lastMessage();
    QVERIFY2(message.startsWith(QStringLiteral("Die Datei „%1“ konnte nicht gespeichert werden.")
                                    .arg(QDir::toNativeSeparators(setupPath))),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    // The box is found after SaveSettings() has returned, so showing it must not block the caller.
    QMessageBox *box = m_window->findChild<QMessageBox *>(QStringLiteral("KivoMessage"));
    QVERIFY(box);
    QCOMPARE(box->text(), message);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    box->close();
    // The old file is whole, and nothing half-written is left beside it.
    QCOMPARE(readFile(setupPath), before);
    QCOMPARE(QDir(home.dataFolder()).entryList(QDir::Files | QDir::Hidden), filesBefore);

    // Ending the program saves once more: it fails the same way, without a dialog.
    m_window->messages().setLastMessage(QString());
    m_window->setup().end(true);
    QVERIFY2(m_window->messages().lastMessage().contains(reason), qPrintable(m_window->messages().lastMessage()));
    QCOMPARE(readFile(setupPath), before);
    QCOMPARE(QDir(home.dataFolder()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    // Dropping the window here keeps cleanup() from ending it a second time; the next one starts
    // from the setup.ini on disk.
    m_window.reset();

    // Without the fault the next program saves.
    home.clear();
    m_window = std::make_unique<NewsColumnRig>();
    part<QSlider>(&*m_window, "intervalSlider")->setValue(20);
    QVERIFY2(m_window->setup().SaveSettings(), qPrintable(m_window->messages().lastMessage()));
    QVERIFY(readFile(setupPath).contains("intervall=20"));
}

void TestLockedFull::faultBeforeStart_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only data folder") << int(Fault::ReadOnly) << QStringLiteral("kann nicht geschrieben werden");
    QTest::newRow("full disk") << int(Fault::DiskFull) << QStringLiteral("ist voll");
}

// setup.ini is written before the fault, so the program starts with readable settings but can't
// create its archive.
void TestLockedFull::faultBeforeStart()
{
    QFETCH(int, fault);
    QFETCH(QString, cause);
    MAKE_FAULTY_HOME(home, fault);
    serve(QStringLiteral("Alt"));
    QVERIFY(home.apply());

    m_window = std::make_unique<NewsColumnRig>();
    // The window's activation opens the archive; it cannot be made: a German
    // message saying where and why.
    m_window->openArchive();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QMessageBox *>(QStringLiteral("ArchiveError")), 10000);
    QVERIFY(!m_window->ticker().DbConnected());
    const QString message = m_window->messages().lastMessage();
    QVERIFY2(message.startsWith(QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden.")
                                    .arg(QDir::toNativeSeparators(home.dataFile(QStringLiteral("KivoVorlix.sqlite"))))),
             qPrintable(message));
    QVERIFY2(message.contains(cause), qPrintable(message));
    QCOMPARE(m_window->findChild<QMessageBox *>(QStringLiteral("ArchiveError"))->text(), message);
    m_window->findChild<QMessageBox *>(QStringLiteral("ArchiveError"))->close();

    // The list works without the archive.
    QVERIFY(refresh());
    QCOMPARE(faults::listedTitles(m_window->newsModel()), titles(QStringLiteral("Alt")));
    // Just the leading part is compared, since the [HOSTS] section with the server's address
    // follows it.
    QCOMPARE(readFile(home.dataFile(QStringLiteral("setup.ini"))).left(OldSettings.size()), OldSettings);
}

void TestLockedFull::articleFileKeptWhole_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only data folder") << int(Fault::ReadOnly) << QStringLiteral("kann nicht geschrieben werden");
    QTest::newRow("full disk") << int(Fault::DiskFull) << QStringLiteral("Der Datenträger ist voll.");
}

// The fault comes after the refresh and before the headline is opened, so the writing of the
// article file is what meets it. An earlier article is put in that file first, to show that the
// failed write doesn't damage it.
void TestLockedFull::articleFileKeptWhole()
{
    QFETCH(int, fault);
    QFETCH(QString, reason);
    MAKE_FAULTY_HOME(home, fault);
    // "Only the article text" for a Heise link; the page is small enough to sit
    // in a write buffer until the file is closed.
    writeSetup(home, "parsenews=1\n");
    const QString page = QStringLiteral("/heise/meldung/1.html");
    m_server.setBody(sourceInfo(nsHeise).path,
                     fixtures::rdf({{QStringLiteral("Heise-Meldung"), m_server.url(page).toString()}}));
    m_server.setBody(page, "<html><body><p>Neue Meldung</p></body></html>", "text/html");
    const QString articleFile = home.dataFile(QStringLiteral("temp.html"));
    const QByteArray shownBefore = "<p>Vorige Meldung</p>\r\n";
    {
        QFile file(articleFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(shownBefore);
    }

    m_window = std::make_unique<NewsColumnRig>();
    // Confirms that parsenews=1 was read; without it the headline would not take the path that
    // writes the article file.
    QVERIFY(part<QCheckBox>(&*m_window, "articleTextOnlyBox")->isChecked());
    QVERIFY(refresh());
    QCOMPARE(m_window->newsModel().title(0), QStringLiteral("Heise-Meldung"));
    QVERIFY(home.apply());
    const QStringList filesBefore = QDir(home.dataFolder()).entryList(QDir::Files | QDir::Hidden);

    m_window->setCurrentNewsRow(0);
    m_window->openChosenHeadline();
    // The page is fetched from the server first, so the message arrives some time after
    // openChosenHeadline() and has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QMessageBox *>(QStringLiteral("KivoMessage")), 20000);
    const QString message = m_window->messages().lastMessage();
    QVERIFY2(message.startsWith(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.")
                                    .arg(QDir::toNativeSeparators(articleFile))),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    // The article shown before is whole, nothing half-written lies beside it.
    QCOMPARE(readFile(articleFile), shownBefore);
    QCOMPARE(QDir(home.dataFolder()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

void TestLockedFull::archivingTellsAFullDisk_data()
{
    QTest::addColumn<bool>("oneByOne");
    QTest::newRow("in the batch's transaction") << false;
    // Another program held the write lock when the batch began (the store
    // waits five seconds for it), so each headline commits on its own.
    QTest::newRow("one by one") << true;
}

// Drives an ArchiveStore directly, without a window. Both rows must end with the same message from
// endBatch(), though the disk refuses the data at different moments: at the commit of the whole
// batch, or at the single headlines before it.
void TestLockedFull::archivingTellsAFullDisk()
{
    QFETCH(bool, oneByOne);
    MAKE_FAULTY_HOME(home, Fault::DiskFull);
    const QString path = home.dataFile(QStringLiteral("KivoVorlix.sqlite"));
    ArchiveStore store;
    store.setSettings(archivetest::settingsFor(path));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    // Adds up what ArchiveHeadline() returns, so the result equals `count` when each headline was
    // stored. The links depend on the number alone: "Alt 1" and "Neu 1" share one link and differ
    // by title, yet both are stored in the end. The 200 extra characters make the rows need real
    // space on the disk.
    const auto archive = [&store](const QString &prefix, int count) {
        int inserted = 0;
        for (int i = 1; i <= count; ++i) {
            inserted += store.ArchiveHeadline(QLatin1Char('n'),
                                              QStringLiteral("%1 %2: ").arg(prefix).arg(i)
                                                  + QString(200, QLatin1Char('x')),
                                              QStringLiteral("www.example.invalid/%1").arg(i));
        }
        return inserted;
    };
    // Counts through a connection of its own, so rows the store has not committed yet are not
    // included.
    const auto stored = [&path] {
        return archivetest::RawDb(path).value(QStringLiteral("select count(*) from MELDUNGEN")).toInt();
    };

    store.beginBatch();
    QCOMPARE(archive(QStringLiteral("Alt"), 10), 10);
    QCOMPARE(store.endBatch(), QString());
    QCOMPARE(stored(), 10);

    if (oneByOne) {
        // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
        // first write. The lock is given back right after beginBatch(), so that the headlines then
        // fail on the full disk and not on the lock.
        archivetest::RawDb other(path);
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        store.beginBatch();
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    } else {
        store.beginBatch();
    }
    // Applied after beginBatch(), so that the start of the batch doesn't meet the full disk
    // itself.
    QVERIFY(home.apply());
    const int inserted = archive(QStringLiteral("Neu"), 20);
    // In the batch the rows wait in memory: only its commit finds the disk full.
    QCOMPARE(inserted, oneByOne ? 0 : 20);
    // In the one-by-one case the headlines failed earlier, so the store has to keep that error
    // until the batch ends.
    QCOMPARE(store.endBatch(), QStringLiteral("Archiv: Datenträger voll"));
    home.clear();
    // Still the 10 from the first batch: none of the 20 refused headlines was stored.
    QCOMPARE(stored(), 10);

    // With room again the next batch goes in and says nothing.
    store.beginBatch();
    QCOMPARE(archive(QStringLiteral("Neu"), 20), 20);
    QCOMPARE(store.endBatch(), QString());
    // The 10 old headlines plus the 20 repeated ones; the failed attempt left nothing behind that
    // would stop them or double them.
    QCOMPARE(stored(), 30);
}

QTEST_MAIN(TestLockedFull)
#include "tst_lockedfull.moc"
