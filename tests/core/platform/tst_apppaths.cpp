#include "platform/apppaths.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;

namespace {
// Marks an environment variable that the row leaves unset.
const QString Unset = QStringLiteral("<unset>");

void setVariable(const char *name, const QString &value)
{
    if (value == Unset)
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}
} // namespace

class TestAppPaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void homeFolderRule_data();
    void homeFolderRule();
    void cacheFolderRule_data();
    void cacheFolderRule();
    void runningBuildKeepsDataBesideItself();

private:
    // A path below the temporary folder; "@" stands for the folder itself.
    QString place(QString relative) const;

    QTemporaryDir m_dir;
};

QString TestAppPaths::place(QString relative) const
{
    if (relative.isEmpty() || relative == Unset)
        return relative;
    if (QDir::isAbsolutePath(relative) || !relative.startsWith(QLatin1Char('@')))
        return relative;
    return relative.replace(0, 1, m_dir.path());
}

void TestAppPaths::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir root(m_dir.path());
    for (const char *folder : {"usr/bin", "usr/bin2", "opt/kivo", "home", "xdg"})
        QVERIFY(root.mkpath(QLatin1String(folder)));
    // /bin -> usr/bin as on a merged-/usr system.
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("usr/bin")), m_dir.filePath(QStringLiteral("bin"))));
    qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestAppPaths::cleanup()
{
    qunsetenv("KIVOVORLIX_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CACHE_HOME");
}

void TestAppPaths::homeFolderRule_data()
{
    QTest::addColumn<QString>("kivoHome");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("installedFolder");
    QTest::addColumn<QString>("expected");

    const QString xdg = QStringLiteral("@/xdg");
    const QString bin = QStringLiteral("@/usr/bin");
    QTest::newRow("build copy") << Unset << xdg << QStringLiteral("@/opt/kivo") << bin << QStringLiteral("@/opt/kivo");
    QTest::newRow("sibling of the installed folder")
        << Unset << xdg << QStringLiteral("@/usr/bin2") << bin << QStringLiteral("@/usr/bin2");
    QTest::newRow("no installed folder known") << Unset << xdg << bin << QString() << bin;
    QTest::newRow("installed") << Unset << xdg << bin << bin << QStringLiteral("@/xdg/KivoVorlix");
    QTest::newRow("installed, reached through a link")
        << Unset << xdg << QStringLiteral("@/bin") << bin << QStringLiteral("@/xdg/KivoVorlix");
    QTest::newRow("installed folder with a trailing slash")
        << Unset << xdg << bin << QStringLiteral("@/usr/bin/") << QStringLiteral("@/xdg/KivoVorlix");
    QTest::newRow("installed, XDG_DATA_HOME unset")
        << Unset << Unset << bin << bin << QStringLiteral("@/home/.local/share/KivoVorlix");
    QTest::newRow("installed, XDG_DATA_HOME empty")
        << Unset << QString() << bin << bin << QStringLiteral("@/home/.local/share/KivoVorlix");
    QTest::newRow("installed, XDG_DATA_HOME relative")
        << Unset << QStringLiteral("xdg") << bin << bin << QStringLiteral("@/home/.local/share/KivoVorlix");
    QTest::newRow("KIVOVORLIX_HOME before the installed rule")
        << QStringLiteral("@/opt/kivo") << xdg << bin << bin << QStringLiteral("@/opt/kivo");
    QTest::newRow("KIVOVORLIX_HOME before the build copy")
        << QStringLiteral("@/xdg") << xdg << QStringLiteral("@/opt/kivo") << bin << QStringLiteral("@/xdg");
    QTest::newRow("KIVOVORLIX_HOME relative to the working folder")
        << QStringLiteral("opt/../home/") << xdg << bin << bin << QStringLiteral("@/home");
    QTest::newRow("KIVOVORLIX_HOME empty counts as unset")
        << QString() << xdg << bin << bin << QStringLiteral("@/xdg/KivoVorlix");
}

void TestAppPaths::homeFolderRule()
{
    QFETCH(QString, kivoHome);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, programFolder);
    QFETCH(QString, installedFolder);
    QFETCH(QString, expected);
    setVariable("KIVOVORLIX_HOME", place(kivoHome));
    setVariable("XDG_DATA_HOME", place(xdgDataHome));
    QCOMPARE(AppPaths::homeFolderFor(place(programFolder), place(installedFolder)), place(expected));
}

void TestAppPaths::cacheFolderRule_data()
{
    QTest::addColumn<QString>("kivoHome");
    QTest::addColumn<QString>("xdgCacheHome");
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("expected");

    const QString xdg = QStringLiteral("@/xdg");
    const QString bin = QStringLiteral("@/usr/bin");
    QTest::newRow("installed") << Unset << xdg << bin << QStringLiteral("@/xdg/KivoVorlix");
    QTest::newRow("installed, XDG_CACHE_HOME unset")
        << Unset << Unset << bin << QStringLiteral("@/home/.cache/KivoVorlix");
    QTest::newRow("installed, XDG_CACHE_HOME relative")
        << Unset << QStringLiteral("xdg") << bin << QStringLiteral("@/home/.cache/KivoVorlix");
    QTest::newRow("portable copy: beside data")
        << Unset << xdg << QStringLiteral("@/opt/kivo") << QStringLiteral("@/opt/kivo/cache");
    QTest::newRow("KIVOVORLIX_HOME: beside data")
        << QStringLiteral("@/home") << xdg << bin << QStringLiteral("@/home/cache");
}

void TestAppPaths::cacheFolderRule()
{
    QFETCH(QString, kivoHome);
    QFETCH(QString, xdgCacheHome);
    QFETCH(QString, programFolder);
    QFETCH(QString, expected);
    setVariable("KIVOVORLIX_HOME", place(kivoHome));
    setVariable("XDG_CACHE_HOME", place(xdgCacheHome));
    QCOMPARE(AppPaths::cacheFolderFor(place(programFolder), place(QStringLiteral("@/usr/bin"))), place(expected));
}

void TestAppPaths::runningBuildKeepsDataBesideItself()
{
    // This test program runs from the build, never from the install prefix.
    const QString installed = AppPaths::installedProgramFolder();
    QVERIFY2(QDir::isAbsolutePath(installed), qPrintable(installed));
    QVERIFY(!AppPaths::isInstalled());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("xdg")).toUtf8());
    QCOMPARE(AppPaths::homeFolder(), QCoreApplication::applicationDirPath());
    QCOMPARE(AppPaths::dataFile(QStringLiteral("setup.ini")),
             QCoreApplication::applicationDirPath() + QStringLiteral("/data/setup.ini"));

    const QString home = m_dir.filePath(QStringLiteral("new/home"));
    qputenv("KIVOVORLIX_HOME", home.toUtf8());
    QCOMPARE(AppPaths::dataFolder(), home + QStringLiteral("/data"));
    QVERIFY(AppPaths::ensureDataFolder());
    QVERIFY(QFileInfo(home + QStringLiteral("/data")).isDir());
}

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
