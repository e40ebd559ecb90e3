// `KivoVorlix --import-archive FILE`: the real program copies a local
// archive file into the archive server its setup.ini names (a real
// PostgreSQL on loopback), once.

#include "archive/archivestore.h"
#include "pgtestserver.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kivo;

namespace {

// Also searched for in the program's output, which must not show it.
const QString Password = QStringLiteral("Import-Kennwort-2026");
// The expected texts and ids below spell out numbers that follow from this count, such as 99998
// and 100001; change them together.
constexpr int FileRows = 100000;

// The exit code stays -1 when the program crashed or did not end in time, so such a run cannot
// pass for the 0 or 1 the tests expect.
struct Run
{
    int exitCode = -1;
    QString out, err;
};

} // namespace

// The tests share one server and one home folder. setup.ini is written once in initTestCase and
// names that server for each run.
class TestImportArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copiesOnceKeepingMarksAndDates();
    void failuresAreToldInGerman_data();
    void failuresAreToldInGerman();
    void cleanupTestCase();

private:
    Run runImport(const QString &file)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KIVOVORLIX_HOME"), m_home.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KIVO_EXECUTABLE), {QStringLiteral("--import-archive"), file});
        Run run;
        // On a timeout the result keeps its -1 and empty texts; the destructor of QProcess then
        // kills the program.
        if (!program.waitForFinished(180000))
            return run;
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        run.out = QString::fromUtf8(program.readAllStandardOutput());
        run.err = QString::fromUtf8(program.readAllStandardError());
        return run;
    }
    // The same address and password as in setup.ini, so the test's own store and the program work
    // on the same archive.
    ArchiveSettings serverSettings() const
    {
        ArchiveSettings settings;
        settings.driver = ArchiveSettings::ServerDriver;
        settings.dataSource = m_server->uri();
        settings.password = Password;
        return settings;
    }
    bool writeSetup(const QString &dataSource)
    {
        QDir().mkpath(m_home.filePath(QStringLiteral("data")));
        QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The two values go in with a single arg call. With chained calls a percent escape such as
        // %2F inside the address would be taken for the second place marker. The file is closed on
        // return, before the program reads it.
        ini.write(QStringLiteral("[ARCHIVE]\r\nDriver=QPSQL\r\nData Source=%1\r\nPassword=%2\r\n")
                      .arg(dataSource, Password)
                      .toUtf8());
        return true;
    }

    std::unique_ptr<PgTestServer> m_server;
    QTemporaryDir m_home;
};

void TestImportArchive::initTestCase()
{
    // A skip in initTestCase skips the whole test, so the other functions can rely on m_server.
    if (!PgTestServer::isAvailable())
        QSKIP(qPrintable(PgTestServer::skipReason()));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");
    QVERIFY(m_home.isValid());
    m_server = std::make_unique<PgTestServer>(Password);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    QVERIFY(writeSetup(m_server->uri()));
}

void TestImportArchive::copiesOnceKeepingMarksAndDates()
{
    // A file of 100,000 rows as an older ticker left it: ids with gaps, every
    // seventh read, dates over three years.
    const QString file = m_home.filePath(QStringLiteral("alt.sqlite"));
    {
        // Opening the store lays out the file with the table that the inserts below need. The
        // block ends the store before a plain connection fills the file.
        ArchiveSettings local;
        local.dataSource = file;
        ArchiveStore maker;
        maker.setSettings(local);
        QString error;
        QVERIFY2(maker.open(&error), qPrintable(error));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // One transaction for all rows; otherwise SQLite would commit each of the 100,000 inserts
        // on its own, which is far slower.
        QVERIFY(query.exec(QStringLiteral("begin")));
        QVERIFY(query.prepare(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                             "values (?, ?, ?, ?, ?, ?)")));
        const QDate first(2022, 1, 1);
        for (int i = 0; i < FileRows; ++i) {
            // Gives 10, 13, 16 and so on, so an id carried over from the file would differ from
            // the expected new one.
            query.addBindValue(3 * i + 10);
            query.addBindValue(QStringLiteral("Alte Meldung %1 über Apple´s Pläne").arg(i));
            query.addBindValue(QStringLiteral("https://www.heise.de/news/%1.html").arg(i));
            query.addBindValue(i % 7 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
            query.addBindValue(QStringLiteral("n"));
            // A hundred rows share a day: rows 0 to 99 are from 2022-01-01, row 100 is from
            // 2022-01-02.
            query.addBindValue(first.addDays(i / 100).toString(Qt::ISODate));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        QVERIFY(query.exec(QStringLiteral("commit")));
        db.close();
    }
    // Has to wait until the block has destroyed db and query, as Qt warns about removing a
    // connection still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    // The server knows two of the titles already, and a newer one.
    {
        // These three headlines take the ids 1 to 3 on the server.
        ArchiveStore server;
        server.setSettings(serverSettings());
        QString error;
        QVERIFY2(server.open(&error), qPrintable(error));
        QVERIFY(server.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Schon da"), QStringLiteral("golem.de/1")));
        QVERIFY(server.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Alte Meldung 5 über Apple's Pläne"), QStringLiteral("golem.de/5")));
        QVERIFY(server.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Alte Meldung 99999 über Apple´s Pläne"), QStringLiteral("golem.de/9")));
    }

    const Run first = runImport(file);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // Of the 100,000 rows, 5 and 99999 have titles the server knows. Row 5 matches although it was
    // archived there with a plain apostrophe: the store keeps it as ´, as the row with id 2 below
    // shows.
    QCOMPARE(first.out.trimmed(), QStringLiteral("99998 Meldungen kopiert, 2 übersprungen (schon im Archiv)."));
    QVERIFY(!first.err.contains(Password));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("check"));
        db.setHostName(m_server->host());
        db.setPort(m_server->port());
        db.setUserName(m_server->user());
        db.setPassword(Password);
        db.setDatabaseName(m_server->database());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("select count(*), count(distinct NEWSID), max(NEWSID) from MELDUNGEN")));
        QVERIFY(query.next());
        // Three rows were there and 99998 came in, which makes 100001. The same value for the
        // count, the distinct ids and the highest id shows that the numbering has neither
        // duplicates nor gaps.
        QCOMPARE(query.value(0).toInt(), FileRows + 1);
        QCOMPARE(query.value(1).toInt(), FileRows + 1);
        QCOMPARE(query.value(2).toInt(), FileRows + 1);
        // New ids after the server's, in the file's order; marks and dates kept.
        QVERIFY(query.exec(QStringLiteral("select NEWSID, MELDUNG, LINK, GELESEN, TYP, to_char(DATUM, 'YYYY-MM-DD') "
                                          "from MELDUNGEN where NEWSID in (1, 2, 4, 5, 8, 100001) order by NEWSID")));
        QStringList rows;
        while (query.next())
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                             query.value(3).toString(), query.value(4).toString(), query.value(5).toString());
        // Row 0 gets the first free id, 4, and row 4 gets 8. Row 5 is skipped, so from row 6 on
        // the id is the row number plus 3: 99998 becomes 100001. Its date lies 99998 / 100 = 999
        // days after the first, on 2024-09-26. The headlines archived by the test itself carry
        // today's date.
        QCOMPARE(rows, (QStringList{
                           QStringLiteral("1|Schon da|golem.de/1|0|g|%1").arg(QDate::currentDate().toString(Qt::ISODate)),
                           QStringLiteral("2|Alte Meldung 5 über Apple´s Pläne|golem.de/5|0|g|%1")
                               .arg(QDate::currentDate().toString(Qt::ISODate)),
                           QStringLiteral("4|Alte Meldung 0 über Apple´s Pläne|https://www.heise.de/news/0.html|1|n|2022-01-01"),
                           QStringLiteral("5|Alte Meldung 1 über Apple´s Pläne|https://www.heise.de/news/1.html|0|n|2022-01-01"),
                           QStringLiteral("8|Alte Meldung 4 über Apple´s Pläne|https://www.heise.de/news/4.html|0|n|2022-01-01"),
                           QStringLiteral("100001|Alte Meldung 99998 über Apple´s Pläne|https://www.heise.de/news/99998.html|0|n|2024-09-26"),
                       }));
        // The read rows are 0, 7, 14 up to 99995, which makes 14286, the same as 100006 / 7
        // rounded down. The skipped rows 5 and 99999 are not multiples of 7, so no mark is lost
        // with them.
        QVERIFY(query.exec(QStringLiteral("select count(*) from MELDUNGEN where GELESEN = '1'")));
        QVERIFY(query.next());
        // Every seventh of the file's rows, but not row 5's title, which was there unread.
        QCOMPARE(query.value(0).toInt(), (FileRows + 6) / 7);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    // The first run has put every title on the server, so a repeated import skips the whole file.
    const Run second = runImport(file);
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    QCOMPARE(second.out.trimmed(), QStringLiteral("0 Meldungen kopiert, 100000 übersprungen (schon im Archiv)."));
}

void TestImportArchive::failuresAreToldInGerman_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QString>("said");

    // fehlt.sqlite is not created by any test; the other two files are made by the test function,
    // which tells them apart by name.
    QTest::newRow("no such file") << QStringLiteral("fehlt.sqlite") << false << QStringLiteral("gibt es nicht");
    QTest::newRow("not an archive") << QStringLiteral("text.sqlite") << false << QStringLiteral("kein lesbares KivoVorlix-Archiv");
    QTest::newRow("server down") << QStringLiteral("leer.sqlite") << true << QStringLiteral("konnte nicht geöffnet werden");
}

void TestImportArchive::failuresAreToldInGerman()
{
    QFETCH(QString, file);
    QFETCH(bool, serverDown);
    QFETCH(QString, said);
    const QString path = m_home.filePath(file);
    if (file == QLatin1String("text.sqlite")) {
        // Closed at the end of this branch, so the text is on disk before the program runs.
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Dies ist keine Datenbank, nur Text.\n");
    } else if (file == QLatin1String("leer.sqlite")) {
        // A valid archive without rows, so that the stopped server is the one reason left for the
        // run to fail.
        ArchiveSettings local;
        local.dataSource = path;
        ArchiveStore maker;
        maker.setSettings(local);
        QVERIFY(maker.open());
    }
    if (serverDown)
        m_server->stop();
    // The checks wait until the server is back up, because a failed check returns at once and
    // would leave it stopped.
    const Run run = runImport(path);
    if (serverDown)
        QVERIFY(m_server->restart());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("KivoVorlix: ")) && run.err.contains(said), qPrintable(run.err));
    QVERIFY(!run.err.contains(Password));
    // Failures are told on the error output alone.
    QVERIFY(run.out.isEmpty());
}

void TestImportArchive::cleanupTestCase()
{
    // Does nothing when initTestCase skipped before it made a server.
    m_server.reset();
}

QTEST_GUILESS_MAIN(TestImportArchive)
#include "tst_importarchive.moc"
