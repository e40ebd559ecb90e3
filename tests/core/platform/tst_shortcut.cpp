/*
 * Checks the desktop entries that CreateShortcut writes, from the keyword that picks the folder
 * down to the quoting of the Exec line. initTestCase must run first, since it points the
 * environment at a temporary folder that the tests share and write into. Some tests read the
 * written file back, others look at the text of shortcutEntry or desktopExecValue directly.
 * execArguments undoes the quoting, so that a path can be compared after a full round trip.
 * entryIsValid also hands the text to an outside validator and therefore needs that program
 * installed.
 */
#include "platform/shortcut.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;

namespace {
// The program and arguments of an Exec line, as a desktop reads them: the
// value unescaped, then split at blanks outside double quotes, where a
// backslash takes the next character as it is.
QStringList execArguments(const QString &line)
{
    // First pass: one layer of backslashes is taken off the whole value, quoted or not. Four
    // backslashes in the file become two here, and the second pass makes one of them.
    QString value;
    // The key ends at the first equals sign, so later ones, as in a quoted assignment, stay in the
    // value.
    const QString raw = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (raw.at(i) == QLatin1Char('\\') && i + 1 < raw.size())
            ++i;
        value += raw.at(i);
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // Second pass: the escaped character is added without being looked at, so an escaped quote
        // does not end the quoted part. Outside quotes a backslash is an ordinary character here.
        if (quoted && c == QLatin1Char('\\') && i + 1 < value.size()) {
            current += value.at(++i);
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            // Quotes alone already make an argument: a pair with nothing between them yields an
            // empty string instead of being dropped.
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            // Without a started argument a blank adds nothing, so several blanks in a row count as
            // one separator.
            if (any)
                arguments << current;
            current.clear();
            any = false;
        } else {
            // Percent signs get no special treatment, so a doubled one comes out doubled.
            current += c;
            any = true;
        }
    }
    // The last argument has no blank after it to close it.
    if (any)
        arguments << current;
    return arguments;
}
} // namespace

class TestShortcut : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void folders_data();
    void folders();
    void entryStartsThisProgram();
    void unknownKeywordWritesNothing_data();
    void unknownKeywordWritesNothing();
    void execValueQuoting_data();
    void execValueQuoting();
    void entryIsValid_data();
    void entryIsValid();
    void installedIconIsThePackagedOne();

private:
    // Root of the files the tests write; it goes away with the test object. Entries made by one
    // test are still there for the next.
    QTemporaryDir m_dir;
};

void TestShortcut::initTestCase()
{
    // The expected folders below are built from these values, so they must be set before the first
    // call that looks up a folder. HOME is moved as well, to keep paths derived from it away from
    // the real user's files.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("share")).toUtf8());
    qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
    // A value inherited from the caller's shell would change the icon path and the Exec line;
    // entryIsValid sets it where a row asks for it.
    qunsetenv("KIVOVORLIX_HOME");
}

void TestShortcut::cleanupTestCase()
{
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
}

void TestShortcut::folders_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("relativeFolder");
    QTest::addColumn<QStringList>("arguments");
    // Only the autostart entry tells the program that it starts with the session.
    QTest::newRow("start") << QStringLiteral("start") << QStringLiteral("config/autostart")
                           << QStringList{QStringLiteral("--autostart")};
    // This location gets a subfolder of its own below applications, and its Exec line is the
    // program alone.
    QTest::newRow("prog") << QStringLiteral("prog") << QStringLiteral("share/applications/Programme") << QStringList();
}

void TestShortcut::folders()
{
    QFETCH(QString, location);
    QFETCH(QString, relativeFolder);
    QFETCH(QStringList, arguments);
    QCOMPARE(shortcutFolder(location), m_dir.filePath(relativeFolder));
    QString error;
    // The first call passes an error string, which has to stay empty on success; the second one
    // leaves that argument out.
    QVERIFY(
        CreateShortcut(QStringLiteral("KivoVorlix"), location, QStringLiteral("data/kivovorlix.png"), true, &error));
    QVERIFY(error.isEmpty());
    // A second call replaces the entry.
    QVERIFY(CreateShortcut(QStringLiteral("KivoVorlix"), location, QStringLiteral("data/kivovorlix.png"), true));
    // Exactly one file after two calls: the second neither fails on the existing entry nor adds
    // another beside it.
    QCOMPARE(QDir(m_dir.filePath(relativeFolder)).entryList(QDir::Files),
             QStringList{QStringLiteral("KivoVorlix.desktop")});
    QFile file(m_dir.filePath(relativeFolder + QStringLiteral("/KivoVorlix.desktop")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList exec = QString::fromUtf8(file.readAll())
                                 .split(QLatin1Char('\n'))
                                 .filter(QRegularExpression(QStringLiteral("^Exec=")));
    QCOMPARE(exec.size(), 1);
    // The quoting is undone before comparing, so the row "start" expects two arguments, the
    // program path and --autostart, and the row "prog" the path alone.
    QCOMPARE(execArguments(exec.first()), QStringList{QCoreApplication::applicationFilePath()} + arguments);
}

void TestShortcut::entryStartsThisProgram()
{
    // Writes the entry itself, so the test does not depend on folders() having run before.
    QVERIFY(CreateShortcut(QStringLiteral("KivoVorlix"), QStringLiteral("start"), QStringLiteral("data/kivovorlix.png"),
                           true));
    QFile file(m_dir.filePath(QStringLiteral("config/autostart/KivoVorlix.desktop")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The group header has to be the very first line; the keys after it are looked up without
    // regard to their order.
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=KivoVorlix")));
    // The program path is quoted on its own, and the argument follows after a blank outside the
    // quotes.
    QVERIFY(lines.contains(QStringLiteral("Exec=") + desktopExecValue(QCoreApplication::applicationFilePath())
                           + QStringLiteral(" --autostart")));
    QVERIFY(lines.contains(QStringLiteral("Path=") + QCoreApplication::applicationDirPath()));
    QVERIFY(lines.contains(QStringLiteral("Icon=") + QCoreApplication::applicationDirPath()
                           + QStringLiteral("/data/kivovorlix.png")));
    // A program run from the build names its icon by the file in its data folder.
    QVERIFY(file.seek(0));
    // The file must hold exactly the text of shortcutEntry for a program that is not installed and
    // starts with the session. The rewind above is needed because the first readAll left the
    // position at the end.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             shortcutEntry(QStringLiteral("KivoVorlix"), QStringLiteral("data/kivovorlix.png"), false, true));
    // With create false nothing is written.
    QVERIFY(file.remove());
    // Not creating counts as success: the call returns true. The old entry was removed first, so a
    // file found afterwards could only come from this call.
    QVERIFY(CreateShortcut(QStringLiteral("KivoVorlix"), QStringLiteral("start"), QStringLiteral("x"), false));
    QVERIFY(!file.exists());
}

void TestShortcut::unknownKeywordWritesNothing_data()
{
    // Keywords are matched exactly: "Start" and "PROG" differ from the valid ones just in case and
    // are still refused.
    QTest::addColumn<QString>("location");
    QTest::newRow("capitalised") << QStringLiteral("Start");
    QTest::newRow("upper case") << QStringLiteral("PROG");
    QTest::newRow("unknown") << QStringLiteral("startup");
    QTest::newRow("empty") << QString();
}

void TestShortcut::unknownKeywordWritesNothing()
{
    QFETCH(QString, location);
    const QDir before(m_dir.path());
    // Listed before the call, because earlier tests may have left folders here. What counts is
    // that nothing is added, not that the folder is empty.
    const QStringList entries = before.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QString error;
    QVERIFY(!CreateShortcut(QStringLiteral("Neu"), location, QStringLiteral("data/kivovorlix.png"), true, &error));
    QVERIFY(!error.isEmpty());
    // An unknown keyword gives an empty folder, not a default one.
    QCOMPARE(shortcutFolder(location), QString());
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
}

void TestShortcut::execValueQuoting_data()
{
    // The value is quoted even for a plain path. Special characters are escaped twice, once for
    // the quoted argument and once for the file: a dollar sign gets two backslashes in front, and
    // a single backslash becomes four. A percent sign is doubled instead, so that %u is not read
    // as a field code.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("/opt/kivo/KivoVorlix") << QStringLiteral("\"/opt/kivo/KivoVorlix\"");
    QTest::newRow("blank") << QStringLiteral("/home/a b/KivoVorlix") << QStringLiteral("\"/home/a b/KivoVorlix\"");
    QTest::newRow("shell characters") << QStringLiteral("/x/$HOME`id`\"q\"/K")
                                      << QStringLiteral("\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"q\\\\\"/K\"");
    QTest::newRow("field code") << QStringLiteral("/x/%u/K") << QStringLiteral("\"/x/%%u/K\"");
    QTest::newRow("backslash") << QStringLiteral("/x/a\\b") << QStringLiteral("\"/x/a\\\\\\\\b\"");
}

void TestShortcut::execValueQuoting()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QCOMPARE(desktopExecValue(path), value);
}

void TestShortcut::entryIsValid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("installed");
    // An empty kivoHome stands for a variable that is not set. An installed program names its icon
    // by theme name whatever its home is, while a build names a file, below its own home if there
    // is one.
    QTest::addColumn<QString>("kivoHome");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("autostart");
    const QString ownIcon = QCoreApplication::applicationDirPath() + QStringLiteral("/data/kivovorlix.png");
    QTest::newRow("build") << QStringLiteral("KivoVorlix") << false << QString() << ownIcon << false;
    QTest::newRow("installed") << QStringLiteral("KivoVorlix") << true << QString() << installedIconName() << false;
    // This home has a blank, a dollar sign and a percent sign, so one row passes through quoting,
    // escaping and doubling together.
    QTest::newRow("installed, own home") << QStringLiteral("KivoVorlix") << true << QStringLiteral("/tmp/a b/$x%u")
                                         << installedIconName() << false;
    QTest::newRow("build, own home") << QStringLiteral("Kivo Vorlix") << false << QStringLiteral("/tmp/kivo")
                                     << QStringLiteral("/tmp/kivo/data/kivovorlix.png") << false;
    QTest::newRow("autostart, build") << QStringLiteral("KivoVorlix") << false << QString() << ownIcon << true;
    QTest::newRow("autostart, installed, own home")
        << QStringLiteral("KivoVorlix") << true << QStringLiteral("/tmp/a b/$x%u") << installedIconName() << true;
}

// The entry as the desktop sees it: desktop-file-validate accepts it without
// a warning, and its icon is the expected one.
void TestShortcut::entryIsValid()
{
    QFETCH(QString, name);
    QFETCH(bool, installed);
    QFETCH(QString, kivoHome);
    QFETCH(QString, icon);
    QFETCH(bool, autostart);
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator fails the test instead of skipping it.
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate fehlt (Paket desktop-file-utils)");
    // The variable is set just around shortcutEntry and cleared before the next check that could
    // leave the function, so a failing row does not pass its home on to the following ones.
    if (kivoHome.isEmpty())
        qunsetenv("KIVOVORLIX_HOME");
    else
        qputenv("KIVOVORLIX_HOME", kivoHome.toUtf8());
    const QString text = shortcutEntry(name, QStringLiteral("data/kivovorlix.png"), installed, autostart);
    qunsetenv("KIVOVORLIX_HOME");

    QFile file(m_dir.filePath(QStringLiteral("check.desktop")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    // Closing writes out the buffer; the validator is another process and reads the file from
    // disk.
    file.close();
    QProcess validate;
    // Complaints on the error channel land in the same output, so the check below sees them too.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {file.fileName()});
    QVERIFY(validate.waitForFinished(30000));
    const QByteArray output = validate.readAll();
    // An exit code of 0 is not enough, as a mere warning may come with it; the output must be
    // empty as well and is shown on failure.
    QVERIFY2(validate.exitCode() == 0 && output.isEmpty(), output.constData());

    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("Icon=") + icon));
    // The quote directly before the name means that the whole assignment is quoted, not just its
    // value.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Exec=.*\"KIVOVORLIX_HOME="))).size(),
             kivoHome.isEmpty() ? 0 : 1);
    const QStringList exec = lines.filter(QRegularExpression(QStringLiteral("^Exec=")));
    QCOMPARE(exec.size(), 1);
    // On a list, endsWith compares the last argument as a whole, so --autostart must come after
    // the program and be a separate argument.
    QCOMPARE(execArguments(exec.first()).endsWith(QStringLiteral("--autostart")), autostart);
    QCOMPARE(execArguments(exec.first()).filter(QStringLiteral("KIVOVORLIX_HOME=")).size(), kivoHome.isEmpty() ? 0 : 1);
}

// The theme name the installed entry uses is the icon the package installs,
// and the name the packaged desktop entry uses.
void TestShortcut::installedIconIsThePackagedOne()
{
    // The build must define KIVO_SOURCE_DIR as a string literal, since it is joined with the text
    // after it at compile time.
    const QDir packaging(QStringLiteral(KIVO_SOURCE_DIR "/packaging"));
    // One name links three things: the icon file, the desktop file and the Icon line inside it.
    // Renaming one of them means renaming all three.
    QVERIFY(QFileInfo(packaging.filePath(installedIconName() + QStringLiteral(".svg"))).isFile());
    QFile entry(packaging.filePath(installedIconName() + QStringLiteral(".desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(entry.readAll())
                .split(QLatin1Char('\n'))
                .contains(QStringLiteral("Icon=") + installedIconName()));
}

QTEST_GUILESS_MAIN(TestShortcut)
#include "tst_shortcut.moc"
