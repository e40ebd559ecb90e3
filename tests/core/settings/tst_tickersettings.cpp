/*
 * Checks how the ticker's settings travel between setup.ini and a TickerSettings object: what a
 * missing file or key yields, how odd values are read, and what a save must leave alone. The usual
 * path is to write raw bytes with writeFile(), load them with startWith(), and after
 * SettingsFile::save() look at the bytes or load again. The tests share one temporary directory,
 * whose data folder init() renews before each test and data row. Tests that take away access
 * rights must therefore give them back before a check can return early.
 */
#include "feeds/endpoints.h"
#include "platform/inifile.h"
#include "settings/settingsfile.h"
#include "settings/tickersettings.h"

#include <QTemporaryDir>
#include <QtTest>

#include "filepermissions.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace kivo;

namespace {
// Handed to TickerSettings::read() as the home page address to use when a file with settings lacks
// hpurl.
const QString Home = QStringLiteral("http://www.kivoedv.de/KivoVorlix");

// A failing QVERIFY returns only from this helper: the failure is recorded, but the calling test
// runs on. The bytes are flushed and the file closed when f goes out of scope, so a load right
// afterwards sees them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The settings as the start reads them.
TickerSettings startWith(const QString &path)
{
    // Only the document is passed on, not whether the file was refused, so a refused file looks
    // here like one without settings.
    return TickerSettings::read(SettingsFile::load(path).ini, Home);
}

// A file that cannot be opened gives empty bytes, just like an empty file. Callers compare with
// contents that are not empty, so the difference still shows.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestTickerSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void missingFileKeepsInitialValuesAndSaveWritesAllKeys();
    void fileWithoutSettingsKeepsInitialValues();
    void fileWithOnlyReadColourGivesDefaults();
    void intervalIsReadAndClamped_data();
    void intervalIsReadAndClamped();
    void soundAndPopupAreStoredApartFromAlert();
    void anyNonZeroNumberIsTrue();
    void everySettingSurvivesARoundTrip();
    void fileOfTheWindowsProgramLoadsAndKeepsItsRest();
    void feedAddressesSurviveASave_data();
    void feedAddressesSurviveASave();
    void failedSaveKeepsTheOldFile();
    void passwordKeepsTheFileToItsOwner_data();
    void passwordKeepsTheFileToItsOwner();
    void fileThatCannotBeReadIsNeverWrittenOver_data();
    void fileThatCannotBeReadIsNeverWrittenOver();

private:
    QString path() const { return m_dir.filePath(QStringLiteral("data/setup.ini")); }
    QTemporaryDir m_dir;
};

// QtTest calls this before every test function and every data row. Removing the whole folder also
// clears a setup.ini that is itself a folder, and writeFile() needs the new folder because opening
// a file does not create its parents.
void TestTickerSettings::init()
{
    QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
}

void TestTickerSettings::missingFileKeepsInitialValuesAndSaveWritesAllKeys()
{
    // Starts as true so that the check proves read() set it to false and did not just leave it
    // alone.
    bool found = true;
    const TickerSettings settings = TickerSettings::read(SettingsFile::load(path()).ini, Home, &found);
    QVERIFY(!found);
    // Loading alone must not create the file; only a save may.
    QVERIFY(!QFile::exists(path()));
    for (const SettingKey &k : TickerSettings::keys())
        QCOMPARE(settings.value(k.key), k.initial);
    QVERIFY(settings == TickerSettings());

    QVERIFY(SettingsFile::save(path(), settings));
    const QStringList lines = QString::fromUtf8(readFile(path())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One section header and 26 keys make 27 lines once empty ones are dropped.
    QCOMPARE(lines.size(), 27);
    QCOMPARE(lines.first(), QStringLiteral("[SETUP]"));
    QStringList keys;
    // Section 0 to 0 is the text before the first equals sign, so a value that itself holds one
    // does not disturb the key.
    for (const QString &line : lines.mid(1))
        keys << line.section(QLatin1Char('='), 0, 0);
    // The order the file has always had, whatever the code's tables say.
    const QStringList written = {
        QStringLiteral("autoupdate"),  QStringLiteral("intervall"),  QStringLiteral("alert"),
        QStringLiteral("startmini"),   QStringLiteral("ownhp"),      QStringLiteral("hpurl"),
        QStringLiteral("sound"),       QStringLiteral("popup"),      QStringLiteral("mirc"),
        QStringLiteral("privat"),      QStringLiteral("public"),     QStringLiteral("security"),
        QStringLiteral("heise"),       QStringLiteral("mobil"),      QStringLiteral("golem"),
        QStringLiteral("pcwelt"),      QStringLiteral("cbase"),      QStringLiteral("parsenews"),
        QStringLiteral("chan"),        QStringLiteral("colorheise"), QStringLiteral("colorsec"),
        QStringLiteral("colormobil"),  QStringLiteral("colorread"),  QStringLiteral("colorgolem"),
        QStringLiteral("colorpcwelt"), QStringLiteral("colorcbase"),
    };
    QCOMPARE(keys, written);
    // Colours are stored as signed 32-bit decimals: the bits 0x8000000F become -2147483648 + 15 =
    // -2147483633.
    QVERIFY(lines.contains(QStringLiteral("colorread=-2147483633")));
    QVERIFY(lines.contains(QStringLiteral("colorcbase=-2147483633")));
    QVERIFY(lines.contains(QStringLiteral("autoupdate=1")));
    QVERIFY(lines.contains(QStringLiteral("chan=#")));
    QVERIFY(lines.contains(QStringLiteral("hpurl=")));
    // The file may later hold passwords: only its owner reads it.
    QCOMPARE(QFile::permissions(path()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestTickerSettings::fileWithoutSettingsKeepsInitialValues()
{
    // A file that exists but has no [SETUP] section counts as having no settings, so the initial
    // values apply and not the defaults for missing keys.
    writeFile(path(), "[HOSTS]\nHeiseHost=127.0.0.1:8080\n");
    const TickerSettings settings = startWith(path());
    for (const SettingKey &k : TickerSettings::keys())
        QCOMPARE(settings.value(k.key), k.initial);
}

// One key under [SETUP] is enough to switch all missing keys from their initial values to their
// defaults, and the two differ. Without a file, chan is "#" and hpurl is empty; here they become
// "#kivoedv" and Home. The missing source colours become 0, where a fresh save writes colorcbase
// as -2147483633.
void TestTickerSettings::fileWithOnlyReadColourGivesDefaults()
{
    writeFile(path(), "[SETUP]\r\ncolorread=255\r\n");
    const TickerSettings settings = startWith(path());
    for (NewsSource source : allNewsSources())
        QCOMPARE(settings.sourceColour[source], WinColor(0));
    QCOMPARE(settings.readColour, WinColor(255));
    QVERIFY(settings.ownHomePage);
    QVERIFY(settings.ircToSelf);
    QCOMPARE(settings.homePageAddress, Home);
    QCOMPARE(settings.ircChannel, QStringLiteral("#kivoedv"));
    QVERIFY(settings.autoUpdate);
    QVERIFY(!settings.ircSupport);
    QCOMPARE(settings.intervalMinutes, 5);
}

// Text that is no number gives the default of 5, while a number outside 2 to 30 moves to the
// nearer bound: 45 becomes 30 and 1 becomes 2. The prefix 0x is understood, so 0x0A is 10.
void TestTickerSettings::intervalIsReadAndClamped_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("minutes");
    QTest::newRow("hexadecimal") << QByteArray("0x0A") << 10;
    QTest::newRow("not a number") << QByteArray("zehn") << 5;
    QTest::newRow("empty") << QByteArray("") << 5;
    QTest::newRow("above the range") << QByteArray("45") << 30;
    QTest::newRow("below the range") << QByteArray("1") << 2;
    QTest::newRow("plain") << QByteArray("12") << 12;
}

void TestTickerSettings::intervalIsReadAndClamped()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, minutes);
    writeFile(path(), "[SETUP]\nintervall=" + stored + "\n");
    QCOMPARE(startWith(path()).intervalMinutes, minutes);
}

void TestTickerSettings::soundAndPopupAreStoredApartFromAlert()
{
    // With alert off and the other two on, a reader that let alert govern sound or popup would
    // fail here.
    writeFile(path(), "[SETUP]\nalert=0\nsound=1\npopup=1\n");
    const TickerSettings settings = startWith(path());
    QVERIFY(!settings.alert);
    QVERIFY(settings.sound);
    QVERIFY(settings.popup);
}

void TestTickerSettings::anyNonZeroNumberIsTrue()
{
    // Section and key names match in any case, as [setup], MIRC and Heise show. Both 2 and -1
    // count as true and 0 as false.
    writeFile(path(), "[setup]\nMIRC=2\nHeise=0\nparsenews=-1\nstartmini=kaputt\n");
    const TickerSettings settings = startWith(path());
    QVERIFY(settings.ircSupport);
    QVERIFY(settings.articleTextOnly);
    QVERIFY(!settings.subscribed[nsHeise]);
    QVERIFY(!settings.startMinimized); // unreadable: its default
}

void TestTickerSettings::everySettingSurvivesARoundTrip()
{
    TickerSettings settings;
    // Every value differs from both the initial value and the default.
    const QHash<QString, QVariant> values = {
        {QStringLiteral("autoupdate"), false},
        {QStringLiteral("intervall"), 17},
        {QStringLiteral("alert"), false},
        {QStringLiteral("startmini"), true},
        {QStringLiteral("ownhp"), true},
        {QStringLiteral("hpurl"), QStringLiteral("  http://intranet.example/start  ")},
        {QStringLiteral("sound"), true},
        {QStringLiteral("popup"), false},
        {QStringLiteral("mirc"), true},
        {QStringLiteral("privat"), false},
        {QStringLiteral("parsenews"), true},
        {QStringLiteral("public"), true},
        {QStringLiteral("chan"), QStringLiteral("#nachrichten äöü")},
        {QStringLiteral("security"), false},
        {QStringLiteral("heise"), false},
        {QStringLiteral("pcwelt"), false},
        {QStringLiteral("golem"), false},
        {QStringLiteral("mobil"), false},
        {QStringLiteral("cbase"), false},
        {QStringLiteral("colorheise"), 0x0000FF},
        {QStringLiteral("colorgolem"), 0x00FF00},
        {QStringLiteral("colormobil"), 0xFF0000},
        {QStringLiteral("colorsec"), 0x123456},
        {QStringLiteral("colorcbase"), 0xABCDEF},
        {QStringLiteral("colorpcwelt"), int(0x80000005)},
        {QStringLiteral("colorread"), 0x808080},
    };
    // A key added to TickerSettings::keys() without a value here fails at this line. Otherwise the
    // loop would pass an invalid QVariant to setValue() for it.
    QCOMPARE(values.size(), TickerSettings::keys().size());
    for (const SettingKey &k : TickerSettings::keys())
        settings.setValue(k.key, values.value(k.key));
    QVERIFY(SettingsFile::save(path(), settings));

    const TickerSettings reloaded = startWith(path());
    for (const SettingKey &k : TickerSettings::keys())
        QCOMPARE(reloaded.value(k.key), values.value(k.key));
    // The loop above compares through value(), key by key; this compares the two objects through
    // their own operator.
    QVERIFY(reloaded == settings);
    // Texts are kept untrimmed.
    QCOMPARE(reloaded.homePageAddress, QStringLiteral("  http://intranet.example/start  "));
}

void TestTickerSettings::fileOfTheWindowsProgramLoadsAndKeepsItsRest()
{
    // Written on Windows: CRLF, Windows-1252 umlauts, an unknown key and a
    // section of another tool.
    const QByteArray original = "[SETUP]\r\nautoupdate=1\r\nintervall=7\r\nchan=#b\xe4ren\r\n"
                                "hpurl=http://www.m\xfcller.de\r\nownhp=1\r\nfenster=3\r\ncolorheise=255\r\n"
                                "\r\n[HOSTS]\r\nHeiseHost=127.0.0.1:8080\r\n";
    writeFile(path(), original);
    TickerSettings settings = startWith(path());
    // The single bytes 0xE4 and 0xFC are not valid UTF-8 in these places, yet they must be read as
    // ä and ü.
    QCOMPARE(settings.ircChannel, QStringLiteral("#bären"));
    QCOMPARE(settings.homePageAddress, QStringLiteral("http://www.müller.de"));
    QCOMPARE(settings.intervalMinutes, 7);
    QCOMPARE(settings.sourceColour[nsHeise], WinColor(255));

    settings.intervalMinutes = 9;
    QVERIFY(SettingsFile::save(path(), settings));
    // Decoding as UTF-8 is part of the test: the umlaut is found below only if the save turned the
    // Windows-1252 bytes into UTF-8.
    const QString saved = QString::fromUtf8(readFile(path()));
    QVERIFY(saved.contains(QStringLiteral("intervall=9\r\n")));
    QVERIFY(saved.contains(QStringLiteral("chan=#bären\r\n")));
    QVERIFY(saved.contains(QStringLiteral("fenster=3\r\n")));
    // The missing keys must go to the end of [SETUP], not to the end of the file, where they would
    // fall under [HOSTS].
    QVERIFY(saved.endsWith(QStringLiteral("\r\n[HOSTS]\r\nHeiseHost=127.0.0.1:8080\r\n")));
    // Keys already in the file keep their places; the new ones follow them.
    QVERIFY(saved.startsWith(QStringLiteral("[SETUP]\r\nautoupdate=1\r\nintervall=9\r\nchan=#bären\r\n")));
    // Equal counts mean that no line ends in a bare line feed, so the added lines took over the
    // file's CRLF as well.
    QCOMPARE(saved.count(QStringLiteral("\n")), saved.count(QStringLiteral("\r\n")));
}

// A password in either section makes the file private, whatever the case of the key or the blanks
// around the equals sign. A value of blanks only counts as no password.
void TestTickerSettings::passwordKeepsTheFileToItsOwner_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("ownerOnly");
    QTest::newRow("relay password") << QByteArray("[IRC]\nPort=9001\nPassword=geheim\n") << true;
    QTest::newRow("archive password") << QByteArray("[ARCHIVE]\npassword = quill\n") << true;
    QTest::newRow("empty password") << QByteArray("[IRC]\nPassword=  \n") << false;
    QTest::newRow("no password") << QByteArray("[HOSTS]\nHeiseHost=127.0.0.1:8080\n") << false;
}

void TestTickerSettings::passwordKeepsTheFileToItsOwner()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, ownerOnly);
    writeFile(path(), contents);
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                            | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The file starts out readable by group and others, so the password rows show the save
    // narrowing access, and the other rows show that it does not take all shared access away.
    QVERIFY(QFile::setPermissions(path(), shared));
    QString error;
    QVERIFY2(SettingsFile::save(path(), TickerSettings(), &error), qPrintable(error));
    // The User flags stay out of this mask: they tell what the current user may do, and here that
    // user is the owner and must keep access.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther;
    QCOMPARE(bool(QFile::permissions(path()) & others), !ownerOnly);
    QVERIFY(QFile::permissions(path()) & QFileDevice::ReadOwner);
    // None of the rows has a [SETUP] section, so the save has to add one behind the existing text,
    // which must stay byte for byte.
    QVERIFY(readFile(path()).startsWith(contents));
}

void TestTickerSettings::feedAddressesSurviveASave_data()
{
    QTest::addColumn<QByteArray>("original");
    // The feed addresses go under the same keys as the subscriptions.
    const QByteArray feeds = "[FEEDS]\ngolem=https://rss.golem.de/rss.php?feed=ATOM1.0\n; eigene Adresse\nheise = "
                             "http://127.0.0.1:9/h.xml\n";
    QTest::newRow("before the settings") << feeds + "[SETUP]\ngolem=1\nheise=1\nintervall=5\n";
    QTest::newRow("after the settings") << "[SETUP]\ngolem=1\nheise=1\nintervall=5\n\n" + feeds;
    QTest::newRow("without any settings yet") << feeds;
}

void TestTickerSettings::feedAddressesSurviveASave()
{
    QFETCH(QByteArray, original);
    // Cuts the [FEEDS] block out of the row's text wherever it stands, from its header to the end
    // of the heise line; 6 is the length of "h.xml" with its line feed.
    const QByteArray feeds = original.mid(original.indexOf("[FEEDS]"),
                                          original.indexOf("h.xml\n") + 6 - original.indexOf("[FEEDS]"));
    writeFile(path(), original);
    TickerSettings settings = startWith(path());
    // A feed address is no subscription: both sources stay subscribed.
    QVERIFY(settings.subscribed[nsGolem]);
    // The new values differ from what was loaded, so a save that wrote them under the same keys in
    // [FEEDS] would destroy the addresses.
    settings.subscribed[nsGolem] = false;
    settings.subscribed[nsHeise] = false;
    settings.intervalMinutes = 9;
    QVERIFY(SettingsFile::save(path(), settings));
    // The second save works on a file that already went through one, which would bring out a
    // section or key being added again each time. The counts below check for that.
    QVERIFY(SettingsFile::save(path(), settings));

    const QByteArray saved = readFile(path());
    QVERIFY2(saved.contains(feeds), saved.constData());
    QCOMPARE(saved.count("[FEEDS]"), 1);
    QCOMPARE(saved.count("rss.golem.de"), 1);
    const TickerSettings reloaded = startWith(path());
    QVERIFY(!reloaded.subscribed[nsGolem]);
    QVERIFY(!reloaded.subscribed[nsHeise]);
    QCOMPARE(reloaded.intervalMinutes, 9);
    // Reads the same file as the feeds' own consumer does, so the keys golem and heise must serve
    // both readers side by side.
    const FeedEndpoints endpoints = FeedEndpoints::fromIni(SettingsFile::load(path()).ini);
    QCOMPARE(endpoints.feedUrl(nsGolem).toString(), QStringLiteral("https://rss.golem.de/rss.php?feed=ATOM1.0"));
    QCOMPARE(endpoints.feedUrl(nsHeise).toString(), QStringLiteral("http://127.0.0.1:9/h.xml"));
}

void TestTickerSettings::failedSaveKeepsTheOldFile()
{
    const QByteArray old = "[SETUP]\nintervall=7\n";
    writeFile(path(), old);
    const QString folder = m_dir.filePath(QStringLiteral("data"));
    // Remembers which way the folder was closed, so that the matching way opens it again.
    bool locked = false;
    if (::geteuid() == 0) {
        // Root writes into read-only folders; an immutable folder stops it too.
        locked = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
        if (!locked)
            QSKIP("Als root lässt sich hier kein schreibgeschützter Ordner herstellen");
    } else {
        // Without write permission on the folder no file can be created or renamed in it, but
        // setup.ini itself stays writable. The test thus also demands that a save does not fall
        // back to writing straight over the old file.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    TickerSettings settings;
    settings.intervalMinutes = 20;
    QString error;
    // The result is only stored here. Checking it before the folder is open again could return
    // early and leave a folder that neither init() nor QTemporaryDir can clear.
    const bool saved = SettingsFile::save(path(), settings, &error);
    if (locked)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    else
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!saved);
    QVERIFY(error.contains(QStringLiteral("setup.ini")));
    QCOMPARE(readFile(path()), old);
    // Hidden files are listed too, so a temporary file left behind by the failed save would show.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("setup.ini")});
}

// The kind decides what is put at the path, and the reason is a piece of text that the refusal of
// the load and the error of the save must both contain.
void TestTickerSettings::fileThatCannotBeReadIsNeverWrittenOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no read permission") << QStringLiteral("mode") << QStringLiteral("Leseberechtigung");
    // 1 MiB is 1048576 bytes, so 1048577 is the smallest size over the limit.
    QTest::newRow("1 MiB and one byte") << QStringLiteral("large") << QStringLiteral("1048577 Bytes");
    // A pipe would never end the read: the start must not wait for it.
    QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("keine gewöhnliche Datei");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("Ordner");
}

void TestTickerSettings::fileThatCannotBeReadIsNeverWrittenOver()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QByteArray original = "[SETUP]\nintervall=7\n[IRC]\nPort=9001\n[Fremd]\na=b\n";
    // Semicolons fill the text up to exactly MaxFileSize + 1 bytes, so the size alone is the
    // ground for refusing it.
    if (kind == QLatin1String("large"))
        original += QByteArray(IniDocument::MaxFileSize + 1 - original.size(), ';');
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path()));
    else
        writeFile(path(), original);
    // Write permission stays, so the file could be overwritten although it cannot be read. The
    // save has to decline by itself.
    if (kind == QLatin1String("mode"))
        QVERIFY(QFile::setPermissions(path(), QFileDevice::WriteOwner));

    bool saved = true;
    QString error;
    {
        // This object covers the load, the read and the save. The result and the error text are
        // declared outside its scope so that they can be checked after it is gone.
        FileModesApply modes;
        QVERIFY(modes.active());
        const SettingsFile::Loaded loaded = SettingsFile::load(path());
        QVERIFY(loaded.refused());
        const QString refusal = loaded.refusal(path());
        QVERIFY2(refusal.contains(QDir::toNativeSeparators(path())) && refusal.contains(reason), qPrintable(refusal));
        bool found = true;
        TickerSettings settings = TickerSettings::read(loaded.ini, Home, &found);
        // A refused file reads like a missing one: nothing is found and the interval is 5,
        // although two of the rows store 7.
        QVERIFY(!found);
        QCOMPARE(settings.intervalMinutes, 5);
        settings.intervalMinutes = 20;
        // The save is given only the path and the settings, not the refused load, so it must find
        // out for itself that the existing file cannot be read.
        saved = SettingsFile::save(path(), settings, &error);
    }
    QVERIFY(!saved);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path())) && error.contains(reason), qPrintable(error));
    if (kind == QLatin1String("pipe")) {
        // Something that exists but is no regular file shows that the save did not put a new file
        // in the pipe's place.
        QVERIFY(QFileInfo::exists(path()) && !QFileInfo(path()).isFile());
        QFile::remove(path());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(path()).isDir());
    } else {
        // Reading has to be allowed again first, because readFile() would otherwise return empty
        // bytes and the comparison would fail for the wrong reason.
        QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(readFile(path()) == original);
    }
}

QTEST_GUILESS_MAIN(TestTickerSettings)
#include "tst_tickersettings.moc"
