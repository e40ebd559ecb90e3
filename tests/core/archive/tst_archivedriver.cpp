// The archive's driver as setup.ini names it: in any case, one the archive
// works with or not, and what the user is told to do about it.
#include "archive/archivecause.h"
#include "archive/archiveserver.h"
#include "archive/archivestore.h"
#include "platform/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace kivo;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString ServerUri = QStringLiteral("postgresql://kivo:geheim99@db.example.org:5433/news");
const QString ServerShown = QStringLiteral("kivo@db.example.org:5433/news");

QString notSupported(const QString &driver)
{
    return QStringLiteral("Der Qt-Datenbanktreiber „%1“ wird für das Archiv nicht unterstützt: Tragen Sie in "
                          "[ARCHIVE] Driver=QSQLITE für eine Archivdatei oder Driver=QPSQL für einen "
                          "PostgreSQL-Server ein.")
        .arg(driver);
}

} // namespace

class TestArchiveDriver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fromIni_data();
    void fromIni();

private:
    ArchiveSettings settingsFromIni(const QString &driver, const QString &dataSource);
    QTemporaryDir m_dir;
};

void TestArchiveDriver::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))
        || !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("needs the Qt drivers QSQLITE and QPSQL (libqt6sql6-sqlite, libqt6sql6-psql)");
}

ArchiveSettings TestArchiveDriver::settingsFromIni(const QString &driver, const QString &dataSource)
{
    const QString path = m_dir.filePath(QStringLiteral("setup.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return ArchiveSettings();
    file.write(QStringLiteral("[ARCHIVE]\r\nDriver=%1\r\nData Source=%2\r\nPassword=geheim99\r\n")
                   .arg(driver, dataSource)
                   .toUtf8());
    file.close();
    IniDocument ini;
    if (!ini.load(path))
        return ArchiveSettings();
    return ArchiveSettings::fromIni(ini);
}

void TestArchiveDriver::fromIni_data()
{
    QTest::addColumn<QString>("driver"); // as written in setup.ini
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("advice"); // empty: nothing to do about the driver
    QTest::addColumn<QString>("shown"); // the archive as the messages name it; empty: the file

    QTest::newRow("QSQLITE") << u"QSQLITE"_s << u"data/archiv.sqlite"_s << false << QString() << QString();
    QTest::newRow("qsqlite") << u"qsqlite"_s << u"data/archiv.sqlite"_s << false << QString() << QString();
    QTest::newRow("QSqlite with blanks") << u"  QSqlite "_s << u"data/archiv.sqlite"_s << false << QString()
                                         << QString();
    QTest::newRow("QPSQL") << u"QPSQL"_s << ServerUri << true << QString() << ServerShown;
    QTest::newRow("qpsql") << u"qpsql"_s << ServerUri << true << QString() << ServerShown;
    QTest::newRow("QPsql") << u"QPsql"_s << ServerUri << true << QString() << ServerShown;
    QTest::newRow("QOCI with a server address")
        << u"QOCI"_s << ServerUri << false << notSupported(u"QOCI"_s) << ServerShown;
    QTest::newRow("qoci with a file") << u"qoci"_s << u"data/archiv.sqlite"_s << false << notSupported(u"QOCI"_s)
                                      << QString();
    QTest::newRow("QMYSQL") << u"QMYSQL"_s << ServerUri << false << notSupported(u"QMYSQL"_s) << ServerShown;
    QTest::newRow("QMARIADB") << u"qmariadb"_s << ServerUri << false << notSupported(u"QMARIADB"_s) << ServerShown;
    QTest::newRow("QODBC") << u"QODBC"_s << u"data/archiv.sqlite"_s << false << notSupported(u"QODBC"_s) << QString();
    QTest::newRow("QIBASE") << u"QIBASE"_s << u"data/KivoVorlix.GDB"_s << false << notSupported(u"QIBASE"_s)
                            << QString();
    QTest::newRow("QDB2") << u"qdb2"_s << u"data/archiv.sqlite"_s << false << notSupported(u"QDB2"_s) << QString();
    QTest::newRow("unknown") << u"QNOSUCHDRIVER"_s << u"data/archiv.sqlite"_s << false
                             << notSupported(u"QNOSUCHDRIVER"_s) << QString();
}

void TestArchiveDriver::fromIni()
{
    QFETCH(QString, driver);
    QFETCH(QString, dataSource);
    QFETCH(bool, onServer);
    QFETCH(QString, advice);
    QFETCH(QString, shown);

    const ArchiveSettings settings = settingsFromIni(driver, dataSource);
    QCOMPARE(settings.driverName(), driver.trimmed().toUpper());
    QCOMPARE(settings.onServer(), onServer);
    // The same also for settings made in code, in the case they were written.
    ArchiveSettings asWritten = settings;
    asWritten.driver = driver;
    QCOMPARE(asWritten.onServer(), onServer);

    QCOMPARE(archiveDriverAdvice(driver), advice);
    QCOMPARE(archiveFailureCause(settings, QStringLiteral("connection refused")), advice);
    QCOMPARE(archiveFailureCause(asWritten, QStringLiteral("connection refused")), advice);

    const QString name = shown.isEmpty() ? QDir::toNativeSeparators(settings.databasePath()) : shown;
    QCOMPARE(archiveShownName(settings), name);
    for (const ArchiveSettings &s : {settings, asWritten}) {
        const QString text = archiveOpenFailureText(s, QStringLiteral("FATAL: password geheim99 refused"));
        QVERIFY2(text.startsWith(QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden.").arg(name)),
                 qPrintable(text));
        if (!advice.isEmpty())
            QVERIFY2(text.contains(advice), qPrintable(text));
        // No other package is offered than the one the driver needs.
        QVERIFY2(!text.contains(QStringLiteral("libqt6sql6")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("geheim99")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("postgresql:")), qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(TestArchiveDriver)
#include "tst_archivedriver.moc"
