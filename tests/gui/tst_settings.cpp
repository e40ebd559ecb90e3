/*
 * Checks how the settings travel between setup.ini and the setup panel. Most tests write a file by
 * hand, load it into a SetupPanel with LoadSettings() and look at the panel's controls; others
 * save with SaveSettings() and examine the file that results. They share one path in a temporary
 * folder, which init() empties before each test and data row. The last two tests take access to
 * the folder or file away and have to give it back before they end, or the clean-up for the next
 * one would fail.
 */
#include "windows/settings.h"
#include "windows/setuppanel.h"
#include "kit/widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "filepermissions.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace kivo;

namespace {
// Handed to LoadSettings() as the home page to use when the file has settings but no hpurl.
const QString Home = QStringLiteral("http://www.kivoedv.de/KivoVorlix");

// Replaces a file that is already there. The bytes are on disk when the function returns, because
// QFile closes in its destructor. The folder must exist, which init() sees to.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives the same empty bytes as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void missingFileKeepsInitialValuesAndSaveWritesAllKeys();
    void fileWithoutSettingsKeepsInitialValues();
    void fileWithOnlyReadColourGivesDefaults();
    void intervalIsReadAndClamped_data();
    void intervalIsReadAndClamped();
    void soundAndPopupWinOverAlert();
    void anyNonZeroNumberIsTrue();
    void everySettingSurvivesARoundTrip();
    void fileOfTheWindowsProgramLoadsAndKeepsItsRest();
    void failedSaveKeepsTheOldFile();
    void fileThatCannotBeReadIsNeverWrittenOver_data();
    void fileThatCannotBeReadIsNeverWrittenOver();

private:
    // The one file that the tests work on.
    QString path() const { return m_dir.filePath(QStringLiteral("data/setup.ini")); }
    QTemporaryDir m_dir;
};

void TestSettings::init()
{
    // Takes everything of the previous test along, such as a folder standing in place of
    // setup.ini.
    QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
}

void TestSettings::missingFileKeepsInitialValuesAndSaveWritesAllKeys()
{
    SetupPanel panel;
    Settings::LoadSettings(panel, path(), Home);
    // Loading alone must not create the file; that is left to saving.
    QVERIFY(!QFile::exists(path()));
    // There are two sets of fallback values. Without any settings in the file the panel keeps its
    // initial ones, such as "#" for the channel. Once the file has a [SETUP] section, missing keys
    // take the defaults, such as "#kivoedv", as fileWithOnlyReadColourGivesDefaults() shows.
    for (const SettingKey &k : Settings::keys())
        QCOMPARE(panel.settingValue(k.key), k.initial);
    QCOMPARE(panel.lInter->text(), QStringLiteral("Intervall: 5 minuten"));
    QVERIFY(!panel.eUrl->isEnabled());

    QVERIFY(Settings::SaveSettings(panel, path()));
    const QStringList lines = QString::fromUtf8(readFile(path())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The section line and one line for each of the 26 keys.
    QCOMPARE(lines.size(), 27);
    QCOMPARE(lines.first(), QStringLiteral("[SETUP]"));
    QStringList keys;
    for (const QString &line : lines.mid(1))
        keys << line.section(QLatin1Char('='), 0, 0);
    // The order is part of the check, so a new key needs its place in writeOrder() as well.
    QCOMPARE(keys, Settings::writeOrder());
    // Colours are written as signed 32-bit numbers, so a value with the top bit set comes out
    // negative: 0x8000000F is -2147483648 + 15 = -2147483633.
    QVERIFY(lines.contains(QStringLiteral("colorread=-2147483633")));
    QVERIFY(lines.contains(QStringLiteral("colorcbase=-2147483633")));
    QVERIFY(lines.contains(QStringLiteral("autoupdate=1")));
    QVERIFY(lines.contains(QStringLiteral("chan=#")));
    QVERIFY(lines.contains(QStringLiteral("hpurl=")));
    // The file may later hold passwords: only its owner reads it.
    QCOMPARE(QFile::permissions(path()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestSettings::fileWithoutSettingsKeepsInitialValues()
{
    // The file exists and is readable but has only a section of something else, which counts the
    // same as no file.
    writeFile(path(), "[HOSTS]\nHeiseHost=127.0.0.1:8080\n");
    SetupPanel panel;
    Settings::LoadSettings(panel, path(), Home);
    for (const SettingKey &k : Settings::keys())
        QCOMPARE(panel.settingValue(k.key), k.initial);
}

void TestSettings::fileWithOnlyReadColourGivesDefaults()
{
    // One key is enough to make the section count as present, so every other setting falls to its
    // default.
    writeFile(path(), "[SETUP]\r\ncolorread=255\r\n");
    SetupPanel panel;
    Settings::LoadSettings(panel, path(), Home);
    for (NewsSource source : allNewsSources())
        QCOMPARE(panel.sourceColour(source), WinColor(0));
    QCOMPARE(panel.readColour(), WinColor(255));
    // Red sits in the lowest byte of the stored number, so 255 is pure red and not blue.
    QCOMPARE(panel.readQColor(), QColor(Qt::red));
    QVERIFY(panel.cbOwnHp->isChecked());
    QVERIFY(panel.eUrl->isEnabled());
    QVERIFY(panel.cbPrivat->isChecked());
    QCOMPARE(panel.eUrl->text(), Home);
    QCOMPARE(panel.eChan->text(), QStringLiteral("#kivoedv"));
    QVERIFY(panel.cbAuto->isChecked());
    QVERIFY(!panel.cbMirc->isChecked());
    QCOMPARE(panel.sInter->value(), 5);
}

void TestSettings::intervalIsReadAndClamped_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("minutes");
    // The slider takes 2 to 30 minutes. Numbers outside are moved to the nearer end, so 45 gives
    // 30 and 1 gives 2, while text that is no number gives the default of 5.
    QTest::newRow("hexadecimal") << QByteArray("0x0A") << 10;
    QTest::newRow("not a number") << QByteArray("zehn") << 5;
    QTest::newRow("empty") << QByteArray("") << 5;
    QTest::newRow("above the range") << QByteArray("45") << 30;
    QTest::newRow("below the range") << QByteArray("1") << 2;
    QTest::newRow("plain") << QByteArray("12") << 12;
}

void TestSettings::intervalIsReadAndClamped()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, minutes);
    writeFile(path(), "[SETUP]\nintervall=" + stored + "\n");
    SetupPanel panel;
    Settings::LoadSettings(panel, path(), Home);
    QCOMPARE(panel.sInter->value(), minutes);
    // The label has to follow the slider when a file is loaded, too, not just when the user moves
    // it.
    QCOMPARE(panel.lInter->text(), SetupPanel::intervalText(minutes));
}

void TestSettings::soundAndPopupWinOverAlert()
{
    // The alert is off while sound and popup are on. Loading must not let the reaction to the
    // alert box clear the other two.
    writeFile(path(), "[SETUP]\nalert=0\nsound=1\npopup=1\nautoupdate=0\npublic=1\n");
    SetupPanel panel;
    Settings::LoadSettings(panel, path(), Home);
    QVERIFY(!panel.cbAlert->isChecked());
    QVERIFY(panel.cbSound->isChecked());
    QVERIFY(panel.cbPopup->isChecked());
    // The boxes keep their ticks but are greyed out, as the alert they belong to is off.
    QVERIFY(!panel.cbSound->isEnabled());
    QVERIFY(!panel.cbPopup->isEnabled());
    // The other reactions ran as well.
    QVERIFY(!panel.sInter->isEnabled());
    // public=1 opens the channel field, just as autoupdate=0 closes the slider.
    QVERIFY(panel.eChan->isEnabled());
}

void TestSettings::anyNonZeroNumberIsTrue()
{
    // Section and key names are written here in other cases than the program's own, and still have
    // to be found. Both 2 and -1 count as true, and 0 alone as false.
    writeFile(path(), "[setup]\nMIRC=2\nHeise=0\nparsenews=-1\nstartmini=kaputt\n");
    SetupPanel panel;
    Settings::LoadSettings(panel, path(), Home);
    QVERIFY(panel.cbMirc->isChecked());
    QVERIFY(panel.cbParseNews->isChecked());
    QVERIFY(!panel.isSubscribed(nsHeise));
    QVERIFY(!panel.cbMini->isChecked());   // unreadable: its default
}

void TestSettings::everySettingSurvivesARoundTrip()
{
    SetupPanel panel;
    // Every value differs from both the initial value and the default.
    const QHash<QString, QVariant> values = {
        {QStringLiteral("autoupdate"), false}, {QStringLiteral("intervall"), 17}, {QStringLiteral("alert"), false},
        {QStringLiteral("startmini"), true}, {QStringLiteral("ownhp"), true},
        {QStringLiteral("hpurl"), QStringLiteral("  http://intranet.example/start  ")},
        {QStringLiteral("sound"), true}, {QStringLiteral("popup"), false}, {QStringLiteral("mirc"), true},
        {QStringLiteral("privat"), false}, {QStringLiteral("parsenews"), true}, {QStringLiteral("public"), true},
        {QStringLiteral("chan"), QStringLiteral("#nachrichten äöü")}, {QStringLiteral("security"), false},
        {QStringLiteral("heise"), false}, {QStringLiteral("pcwelt"), false}, {QStringLiteral("golem"), false},
        {QStringLiteral("mobil"), false}, {QStringLiteral("cbase"), false},
        {QStringLiteral("colorheise"), 0x0000FF}, {QStringLiteral("colorgolem"), 0x00FF00},
        {QStringLiteral("colormobil"), 0xFF0000}, {QStringLiteral("colorsec"), 0x123456},
        {QStringLiteral("colorcbase"), 0xABCDEF}, {QStringLiteral("colorpcwelt"), int(0x80000005)},
        {QStringLiteral("colorread"), 0x808080},
    };
    // Fails when a key is added to the settings but not to this table. Otherwise value() would
    // hand back an empty QVariant for it.
    QCOMPARE(values.size(), Settings::keys().size());
    for (const SettingKey &k : Settings::keys())
        panel.setSettingValue(k.key, values.value(k.key));
    QVERIFY(Settings::SaveSettings(panel, path()));

    // A second panel, so that the values compared can come from nowhere but the file.
    SetupPanel reloaded;
    Settings::LoadSettings(reloaded, path(), Home);
    for (const SettingKey &k : Settings::keys())
        QCOMPARE(reloaded.settingValue(k.key), values.value(k.key));
    // Texts are kept untrimmed.
    QCOMPARE(reloaded.eUrl->text(), QStringLiteral("  http://intranet.example/start  "));
}

void TestSettings::fileOfTheWindowsProgramLoadsAndKeepsItsRest()
{
    // Written on Windows: CRLF, Windows-1252 umlauts, an unknown key and a
    // section of another tool.
    const QByteArray original = "[SETUP]\r\nautoupdate=1\r\nintervall=7\r\nchan=#b\xe4ren\r\n"
                                "hpurl=http://www.m\xfcller.de\r\nownhp=1\r\nfenster=3\r\ncolorheise=255\r\n"
                                "\r\n[HOSTS]\r\nHeiseHost=127.0.0.1:8080\r\n";
    // The bytes \xe4 and \xfc are not valid UTF-8 where they stand, so the loader has to read them
    // as Windows-1252 to get "ä" and "ü".
    writeFile(path(), original);
    SetupPanel panel;
    Settings::LoadSettings(panel, path(), Home);
    QCOMPARE(panel.eChan->text(), QStringLiteral("#bären"));
    QCOMPARE(panel.eUrl->text(), QStringLiteral("http://www.müller.de"));
    QCOMPARE(panel.sInter->value(), 7);
    QCOMPARE(panel.sourceColour(nsHeise), WinColor(255));

    // One value is changed, so whatever else differs afterwards was done by the save itself.
    panel.sInter->setValue(9);
    QVERIFY(Settings::SaveSettings(panel, path()));
    // Read as UTF-8: the umlauts checked below come out right only if the save has turned the file
    // from Windows-1252 into UTF-8.
    const QString saved = QString::fromUtf8(readFile(path()));
    QVERIFY(saved.contains(QStringLiteral("intervall=9\r\n")));
    QVERIFY(saved.contains(QStringLiteral("chan=#bären\r\n")));
    // A key the program does not know stays in the file.
    QVERIFY(saved.contains(QStringLiteral("fenster=3\r\n")));
    QVERIFY(saved.endsWith(QStringLiteral("\r\n[HOSTS]\r\nHeiseHost=127.0.0.1:8080\r\n")));
    // Keys already in the file keep their places; the new ones follow them.
    QVERIFY(saved.startsWith(QStringLiteral("[SETUP]\r\nautoupdate=1\r\nintervall=9\r\nchan=#bären\r\n")));
    // Each CRLF contains one LF, so equal counts mean that no line ends in a bare LF, the newly
    // added ones included.
    QCOMPARE(saved.count(QStringLiteral("\n")), saved.count(QStringLiteral("\r\n")));
}

void TestSettings::failedSaveKeepsTheOldFile()
{
    const QByteArray old = "[SETUP]\nintervall=7\n";
    writeFile(path(), old);
    const QString folder = m_dir.filePath(QStringLiteral("data"));
    // Remembers which of the two ways locked the folder, as each has to be undone in its own way.
    bool locked = false;
    if (::geteuid() == 0) {
        // Root writes into read-only folders; an immutable folder stops it too.
        locked = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
        if (!locked)
            QSKIP("Als root lässt sich hier kein schreibgeschützter Ordner herstellen");
    } else {
        // Without write permission on the folder no file can be created or renamed in it, though
        // setup.ini itself stays writable.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    SetupPanel panel;
    panel.sInter->setValue(20);
    QString error;
    // The result is only stored here and checked after the folder is unlocked. A failing QVERIFY
    // returns at once and would leave the folder locked for init() and the temporary directory.
    const bool saved = Settings::SaveSettings(panel, path(), &error);
    if (locked)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    else
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!saved);
    QVERIFY(error.contains(QStringLiteral("setup.ini")));
    QCOMPARE(readFile(path()), old);
    // Hidden files are listed too, so a temporary file left over from the failed save would show
    // up.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("setup.ini")});
}

void TestSettings::fileThatCannotBeReadIsNeverWrittenOver_data()
{
    // A piece of the message that both the refused load and the refused save have to give to the
    // user.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no read permission") << QStringLiteral("mode") << QStringLiteral("Leseberechtigung");
    QTest::newRow("1 MiB and one byte") << QStringLiteral("large") << QStringLiteral("1048577 Bytes");
    // A pipe would never end the read: the start must not wait for it.
    QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("keine gewöhnliche Datei");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("Ordner");
}

void TestSettings::fileThatCannotBeReadIsNeverWrittenOver()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QByteArray original = "[SETUP]\nintervall=7\n[IRC]\nPort=9001\n[Fremd]\na=b\n";
    // Fills up with semicolons to one byte over the limit. The text above has 48 bytes, so 1048577
    // - 48 = 1048529 are added.
    if (kind == QLatin1String("large"))
        original += QByteArray(IniDocument::MaxFileSize + 1 - original.size(), ';');
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path()));
    else
        writeFile(path(), original);
    // The file stays writable, so the save has to hold back because the file could not be read,
    // not because writing fails.
    if (kind == QLatin1String("mode"))
        QVERIFY(QFile::setPermissions(path(), QFileDevice::WriteOwner));

    // Starts as true, so that the check after the block passes only if the save really reported a
    // failure.
    bool saved = true;
    QString error;
    {
        FileModesApply modes;
        // If file modes had no effect here, the row without read permission would prove nothing.
        QVERIFY(modes.active());
        const SettingsFile::Loaded loaded = SettingsFile::load(path());
        QVERIFY(loaded.refused());
        const QString refusal = loaded.refusal(path());
        QVERIFY2(refusal.contains(QDir::toNativeSeparators(path())) && refusal.contains(reason), qPrintable(refusal));
        // A refused file gives no values at all, not even defaults, so the panel has nothing to
        // take over.
        QVERIFY(Settings::readValues(loaded.ini, Home).isEmpty());

        SetupPanel panel;
        Settings::LoadSettings(panel, path(), Home);
        // The panel shows its initial 5 and not the 7 in the file. Saving now would replace the
        // user's 7, and with it the sections the program had not seen.
        QCOMPARE(panel.sInter->value(), 5);
        panel.sInter->setValue(20);
        saved = Settings::SaveSettings(panel, path(), &error);
    }
    QVERIFY(!saved);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path())) && error.contains(reason), qPrintable(error));
    // The pipe is not read back, because opening it would block with no writer at the other end.
    // It is enough that it still exists and has not been replaced by a regular file.
    if (kind == QLatin1String("pipe")) {
        QVERIFY(QFileInfo::exists(path()) && !QFileInfo(path()).isFile());
        QFile::remove(path());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(path()).isDir());
    } else {
        // Read permission has to come back first, or readFile() would return empty bytes and the
        // comparison would fail.
        QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(readFile(path()) == original);
    }
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
