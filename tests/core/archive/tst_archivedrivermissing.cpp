// A system without the Qt SQL driver packages: the advice names the package
// of the driver the archive is set to use.
#include "archive/archivecause.h"
#include "archive/archivestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace kivo;
using namespace Qt::Literals::StringLiterals;

namespace {

QString missing(const QString &driver, const QString &package)
{
    return QStringLiteral("Der Qt-Datenbanktreiber „%1“ fehlt: Installieren Sie das Debian-Paket %2.")
        .arg(driver, package);
}

QString notSupported(const QString &driver)
{
    return QStringLiteral("Der Qt-Datenbanktreiber „%1“ wird für das Archiv nicht unterstützt: Tragen Sie in "
                          "[ARCHIVE] Driver=QSQLITE für eine Archivdatei oder Driver=QPSQL für einen "
                          "PostgreSQL-Server ein.")
        .arg(driver);
}

} // namespace

class TestArchiveDriverMissing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void advice_data();
    void advice();

private:
    QTemporaryDir m_dir;
};

void TestArchiveDriverMissing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No folder to load driver plugins from, before any driver is asked for.
    QCoreApplication::setLibraryPaths({m_dir.path()});
    QVERIFY(!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));
    QVERIFY(!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")));
}

void TestArchiveDriverMissing::advice_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<bool>("notice"); // the notice about installing a driver is for this one
    QTest::addColumn<QString>("advice");
    const QString file = u"data/archiv.sqlite"_s;
    const QString server = u"postgresql://kivo@db.example.org/news"_s;
    QTest::newRow("QSQLITE") << u"QSQLITE"_s << file << true << missing(u"QSQLITE"_s, u"libqt6sql6-sqlite"_s);
    QTest::newRow("qsqlite") << u"qsqlite"_s << file << true << missing(u"QSQLITE"_s, u"libqt6sql6-sqlite"_s);
    QTest::newRow("QPSQL") << u"QPSQL"_s << server << true << missing(u"QPSQL"_s, u"libqt6sql6-psql"_s);
    QTest::newRow("qpsql") << u" qpsql"_s << server << true << missing(u"QPSQL"_s, u"libqt6sql6-psql"_s);
    QTest::newRow("QPsql") << u"QPsql"_s << server << true << missing(u"QPSQL"_s, u"libqt6sql6-psql"_s);
    QTest::newRow("QOCI") << u"QOCI"_s << server << false << notSupported(u"QOCI"_s);
    QTest::newRow("qmysql") << u"qmysql"_s << server << false << notSupported(u"QMYSQL"_s);
    QTest::newRow("QODBC") << u"QODBC"_s << file << false << notSupported(u"QODBC"_s);
}

void TestArchiveDriverMissing::advice()
{
    QFETCH(QString, driver);
    QFETCH(QString, dataSource);
    QFETCH(bool, notice);
    QFETCH(QString, advice);

    QCOMPARE(archiveDriverAdvice(driver), advice);
    ArchiveSettings settings;
    settings.driver = driver;
    settings.dataSource = dataSource;
    QCOMPARE(archiveFailureCause(settings, QString()), advice);
    QCOMPARE(ArchiveSettings::isSupportedDriver(driver) && archiveDriverMissing(driver), notice);
    const QString text = archiveOpenFailureText(settings, QString());
    QVERIFY2(text.contains(advice), qPrintable(text));
    // Only the package of the driver asked for is named.
    QCOMPARE(text.count(u"libqt6sql6"_s), notice ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestArchiveDriverMissing)
#include "tst_archivedrivermissing.moc"
