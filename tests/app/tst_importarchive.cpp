// `KivoVorlix --import-archive FILE`: the real program copies a local
// archive file into the archive its setup.ini names (a real PostgreSQL on
// loopback, or another file), once, and only rows a refresh could have
// stored.

#include "archive/archivestore.h"
#include "feeds/headline.h"
#include "pgtestserver.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>

using namespace kivo;

namespace {

// Written into setup.ini, given to the test server and searched for in the program's error output,
// so it has to be a text that no German message would contain by chance.
const QString Password = QStringLiteral("Import-Kennwort-2026");
// The expected texts in copiesOnceKeepingMarksAndDates() spell out 99998, 100000 and id 100001, so
// a change here has to be carried over to them.
constexpr int FileRows = 100000;
// Enough rows that an import is still reading when its first progress line comes.
constexpr int LargeFileRows = 300000;

// What one run of the program left behind, filled by finish().
struct Run
{
    // Stays -1 when the program timed out or died of a signal, so a test that expects 0 or 1 fails
    // in both cases.
    int exitCode = -1;
    QString out, err;
};

// A table as an older or a foreign program may have made it: no column
// refuses anything.
const QString LooseTable = QStringLiteral("create table MELDUNGEN (NEWSID INTEGER PRIMARY KEY, MELDUNG TEXT, "
                                          "LINK TEXT, GELESEN TEXT, TYP TEXT, DATUM DATE)");

// Runs the statements on a new SQLite file, each with its bound values.
bool makeFile(const QString &path, const QList<std::pair<QString, QVariantList>> &statements)
{
    // A file left from an earlier call would make the "create table" statement fail.
    QFile::remove(path);
    bool ok = true;
    {
        // The inner block ends the life of db and query before removeDatabase(), which would
        // otherwise warn that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        QString prepared;
        for (const auto &[statement, values] : statements) {
            // Prepares only when the text differs from the statement before. The 300,000 inserts
            // of the signal test all carry the text row() gives them, so they share one prepared
            // statement and only bind new values.
            if (statement != prepared)
                ok = ok && query.prepare(statement);
            prepared = statement;
            for (const QVariant &value : values)
                query.addBindValue(value);
            ok = ok && query.exec();
            // Stops at the first failure. A false result makes the caller's QVERIFY fail, and the
            // warning names the statement that did it.
            if (!ok) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                break;
            }
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    return ok;
}

// The statement that inserts one row into MELDUNGEN, with its values.
std::pair<QString, QVariantList> row(int id, const QVariant &title, const QVariant &link, const QVariant &read,
                                     const QVariant &type, const QVariant &day = QStringLiteral("2024-05-01"))
{
    // The text is the same on each call, which lets makeFile() reuse its prepared statement. The
    // values must stay in the order of the column list, because they are bound by position.
    return {QStringLiteral(
                "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values (?, ?, ?, ?, ?, ?)"),
            {id, title, link, read, type, day}};
}

// A typed null that is bound as SQL NULL, in contrast to the empty but non-null string that
// another row of the rejection test binds.
const QVariant Null = QVariant(QMetaType::fromType<QString>());

} // namespace

// Qt Test calls the private slots in the order declared here, initTestCase() first and
// cleanupTestCase() last, and runs a test once for each row its _data() slot adds. The cases share
// one home directory and one setup.ini, so each case writes the setup before it starts the
// program.
class TestImportArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copiesOnceKeepingMarksAndDates();
    void rejectsWhatNoRefreshStores_data();
    void rejectsWhatNoRefreshStores();
    void failuresAreToldInGerman_data();
    void failuresAreToldInGerman();
    void endsOnSignalKeepingWhatItCopied_data();
    void endsOnSignalKeepingWhatItCopied();
    void cleanupTestCase();

private:
    // Only starts the program and does not wait, so that the signal test can act while the import
    // runs. Other tests go through runImport().
    void startImport(QProcess &program, const QString &file)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program at the temporary home, where writeSetup() has put data/setup.ini. The
        // rest of the environment is inherited, so library paths set for the test apply to the
        // program as well.
        env.insert(QStringLiteral("KIVOVORLIX_HOME"), m_home.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KIVO_EXECUTABLE), {QStringLiteral("--import-archive"), file});
    }
    // Waits for the end and collects exit code and output. After a timeout the Run keeps its
    // defaults: exit code -1 and empty texts.
    static Run finish(QProcess &program, int waitMs)
    {
        Run run;
        // Also false when the program could not start or its end was already noticed, so those
        // cases come back as -1 too.
        if (!program.waitForFinished(waitMs)) {
            program.kill();
            // Lets QProcess take note of the killed program's end before its object is destroyed.
            program.waitForFinished(10000);
            return run;
        }
        // Death by a signal counts as CrashExit and becomes -1. This is how the signal test tells
        // a program that caught the signal and returned 1 from one that was simply ended by it.
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        run.out = QString::fromUtf8(program.readAllStandardOutput());
        // Gives only what has not been read yet; a caller that read from the error channel before
        // must put that part back in front.
        run.err = QString::fromUtf8(program.readAllStandardError());
        return run;
    }
    Run runImport(const QString &file, int waitMs = 180000)
    {
        QProcess program;
        startImport(program, file);
        return finish(program, waitMs);
    }
    // The target's rows in id order: NEWSID|MELDUNG|LINK|GELESEN|TYP|DATUM.
    QStringList storedRows(bool onServer)
    {
        // Reads through a connection of its own and not through ArchiveStore, so the check does
        // not rest on the code under test. A NULL comes out as an empty field: a row without a
        // date ends in "|".
        QStringList rows;
        const QString name = QStringLiteral("stored");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(onServer ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                        name);
            if (onServer) {
                db.setHostName(m_server->host());
                db.setPort(m_server->port());
                db.setUserName(m_server->user());
                db.setPassword(Password);
                // Set by useTarget(), which therefore has to run before this function.
                db.setDatabaseName(m_targetDatabase);
            } else {
                db.setDatabaseName(m_targetFile);
            }
            QSqlQuery query(db);
            // The server's date is turned into text by to_char(), so that both kinds of target
            // give the same form, such as 2024-05-01, and can be compared with the same expected
            // list.
            if (db.open()
                && query.exec(onServer ? QStringLiteral("select NEWSID, MELDUNG, LINK, GELESEN, TYP, "
                                                        "to_char(DATUM, 'YYYY-MM-DD') from MELDUNGEN order by NEWSID")
                                       : QStringLiteral("select NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM "
                                                        "from MELDUNGEN order by NEWSID"))) {
                while (query.next()) {
                    QStringList fields;
                    for (int i = 0; i < 6; ++i)
                        fields << query.value(i).toString();
                    rows << fields.join(QLatin1Char('|'));
                }
            } else {
                // An unreadable target yields one row with the error text instead of an empty
                // list. Otherwise a test that expects no rows would pass when the table is
                // missing.
                rows << QStringLiteral("(nicht lesbar: %1 %2)").arg(db.lastError().text(), query.lastError().text());
            }
            // The query and the connection must be let go before removeDatabase() below, hence
            // also the inner block.
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }
    // A fresh target for each case: an empty database on the server, or a new file.
    bool useTarget(bool onServer, const QString &name)
    {
        // Nothing deletes an earlier target, so each case needs a name of its own; a repeated file
        // name would bring back the rows of the case before.
        if (!onServer) {
            m_targetFile = m_home.filePath(QStringLiteral("data/%1.sqlite").arg(name));
            return writeSetup(ArchiveSettings::FileDriver, m_targetFile);
        }
        QString error;
        m_targetDatabase = name;
        if (!m_server->createDatabase(name, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return writeSetup(ArchiveSettings::ServerDriver, m_server->uri(m_server->user(), name));
    }
    // Names the server's default database, the one that copiesOnceKeepingMarksAndDates() also
    // writes into setup.ini. That way rows stored through ArchiveStore are already there when the
    // program imports.
    ArchiveSettings serverSettings() const
    {
        ArchiveSettings settings;
        settings.driver = ArchiveSettings::ServerDriver;
        settings.dataSource = m_server->uri();
        settings.password = Password;
        return settings;
    }
    bool writeSetup(const QString &driver, const QString &dataSource)
    {
        // Succeeds when the directory exists already, so this may run before every case.
        QDir().mkpath(m_home.filePath(QStringLiteral("data")));
        QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
        // Truncating drops the target of the previous case completely.
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The three values go in with one arg() call, which replaces all markers in a single pass.
        // With chained calls, a "%2" or similar inside the data source would be taken for a
        // marker.
        ini.write(QStringLiteral("[ARCHIVE]\r\nDriver=%1\r\nData Source=%2\r\nPassword=%3\r\n")
                      .arg(driver, dataSource, Password)
                      .toUtf8());
        return true;
    }

    // Null when PostgreSQL or its Qt driver is absent, which is what REQUIRE_SERVER() tests.
    std::unique_ptr<PgTestServer> m_server;
    // The reason shown for skipped cases, set only when m_server stays null.
    QString m_noServer;
    // Holds setup.ini, the source files and the file targets; the directory is deleted together
    // with the test object.
    QTemporaryDir m_home;
    // Set by useTarget() for storedRows(), like the database name below.
    QString m_targetFile;
    QString m_targetDatabase;
    // Path of the large source file, empty until the first signal case has built it. Later cases
    // reuse the file, since the import only has to read it.
    QString m_largeFile;
};

// The server's cases are skipped without PostgreSQL; the file's run all the same.
#define REQUIRE_SERVER()                                                                                               \
    do {                                                                                                               \
        if (!m_server)                                                                                                 \
            QSKIP(qPrintable(m_noServer));                                                                             \
    } while (false)

void TestImportArchive::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Returning early leaves m_server null without a failure, so the cases with file targets still
    // run. A server that is available but does not start is a failure, not a skip.
    if (!PgTestServer::isAvailable()) {
        m_noServer = PgTestServer::skipReason();
        return;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        m_noServer = QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian package libqt6sql6-psql)");
        return;
    }
    m_server = std::make_unique<PgTestServer>(Password);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

void TestImportArchive::copiesOnceKeepingMarksAndDates()
{
    // QSKIP returns from the function it stands in, which is why this is a macro and has to be
    // used directly in a test function.
    REQUIRE_SERVER();
    QVERIFY(writeSetup(ArchiveSettings::ServerDriver, m_server->uri()));
    // A file of 100,000 rows as an older ticker left it: ids with gaps, every
    // seventh read, dates over three years.
    const QString file = m_home.filePath(QStringLiteral("alt.sqlite"));
    {
        ArchiveSettings local;
        local.dataSource = file;
        ArchiveStore maker;
        maker.setSettings(local);
        QString error;
        // Opening creates the table MELDUNGEN, which the inserts below rely on. The block ends the
        // store before a second connection writes to the file.
        QVERIFY2(maker.open(&error), qPrintable(error));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // One transaction for all rows; otherwise SQLite would commit each of the 100,000 inserts
        // by itself, which takes far longer.
        QVERIFY(query.exec(QStringLiteral("begin")));
        QVERIFY(query.prepare(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                             "values (?, ?, ?, ?, ?, ?)")));
        const QDate first(2022, 1, 1);
        for (int i = 0; i < FileRows; ++i) {
            // Ids run 10, 13, 16 up to 300007, so none of the ids expected in the target can come
            // from a plain copy of the file's ids.
            query.addBindValue(3 * i + 10);
            query.addBindValue(QStringLiteral("Alte Meldung %1 über Apple´s Pläne").arg(i));
            query.addBindValue(QStringLiteral("https://www.heise.de/news/%1.html").arg(i));
            query.addBindValue(i % 7 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
            query.addBindValue(QStringLiteral("n"));
            // A hundred rows share a day. Row 99998 falls on day 999 after 2022-01-01, which is
            // 2024-09-26, the date expected below.
            query.addBindValue(first.addDays(i / 100).toString(Qt::ISODate));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        QVERIFY(query.exec(QStringLiteral("commit")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    // The server knows two of the titles already, and a newer one.
    {
        ArchiveStore server;
        server.setSettings(serverSettings());
        QString error;
        QVERIFY2(server.open(&error), qPrintable(error));
        // The three headlines take ids 1, 2 and 3 in the target. This title does not occur in the
        // file, while the next two do.
        QVERIFY(server.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Schon da"), QStringLiteral("golem.de/1")));
        // Given with a straight apostrophe, but expected in the archive with "´" as in the file.
        // The import must find it as a duplicate in that stored form.
        QVERIFY(server.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Alte Meldung 5 über Apple's Pläne"),
                                       QStringLiteral("golem.de/5")));
        // The same title as the file's last row but another link and type, so the title alone has
        // to decide that the row is skipped.
        QVERIFY(server.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Alte Meldung 99999 über Apple´s Pläne"),
                                       QStringLiteral("golem.de/9")));
    }

    const Run first = runImport(file);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QCOMPARE(first.out.trimmed(),
             QStringLiteral("99998 Meldungen kopiert, 2 übersprungen (schon im Archiv), 0 abgewiesen (ungültig)."));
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
        // Three headlines and 99,998 copied rows make 100,001. If the count, the number of
        // different ids and the highest id all agree, the ids run from 1 without gaps.
        QVERIFY(query.exec(QStringLiteral("select count(*), count(distinct NEWSID), max(NEWSID) from MELDUNGEN")));
        QVERIFY(query.next());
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
        // Row 0 of the file follows the three headlines as id 4, and row 4 becomes id 8. Row 5 is
        // skipped, so from row 6 on the id is the row number plus 3: 99998 becomes 100001. Id 2
        // keeps its own link, mark and day, which shows that a duplicate overwrites nothing.
        QCOMPARE(
            rows,
            (QStringList{
                QStringLiteral("1|Schon da|golem.de/1|0|g|%1").arg(QDate::currentDate().toString(Qt::ISODate)),
                QStringLiteral("2|Alte Meldung 5 über Apple´s Pläne|golem.de/5|0|g|%1")
                    .arg(QDate::currentDate().toString(Qt::ISODate)),
                QStringLiteral("4|Alte Meldung 0 über Apple´s Pläne|https://www.heise.de/news/0.html|1|n|2022-01-01"),
                QStringLiteral("5|Alte Meldung 1 über Apple´s Pläne|https://www.heise.de/news/1.html|0|n|2022-01-01"),
                QStringLiteral("8|Alte Meldung 4 über Apple´s Pläne|https://www.heise.de/news/4.html|0|n|2022-01-01"),
                QStringLiteral(
                    "100001|Alte Meldung 99998 über Apple´s Pläne|https://www.heise.de/news/99998.html|0|n|2024-09-26"),
            }));
        QVERIFY(query.exec(QStringLiteral("select count(*) from MELDUNGEN where GELESEN = '1'")));
        // Rounds up: 100006 / 7 gives 14286, the multiples of 7 from 0 to 99999. The two skipped
        // rows, 5 and 99999, are not among them, so no read mark is lost by skipping.
        QVERIFY(query.next());
        // Every seventh of the file's rows, but not row 5's title, which was there unread.
        QCOMPARE(query.value(0).toInt(), (FileRows + 6) / 7);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    // The same file again must change nothing: the 99,998 rows copied before and the two known
    // titles now all count as present.
    const Run second = runImport(file);
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    QCOMPARE(second.out.trimmed(),
             QStringLiteral("0 Meldungen kopiert, 100000 übersprungen (schon im Archiv), 0 abgewiesen (ungültig)."));
}

void TestImportArchive::rejectsWhatNoRefreshStores_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

void TestImportArchive::rejectsWhatNoRefreshStores()
{
    QFETCH(bool, onServer);
    // The macro's do-while makes it one statement, so it can follow an if without braces. Only the
    // current data row is skipped.
    if (onServer)
        REQUIRE_SERVER();
    QVERIFY(useTarget(onServer, QStringLiteral("feindlich")));
    // An attacker's file: the rows a refresh stores only bounded, cleaned or
    // not at all, and a plain one.
    QString longTitle;
    // The piece has 19 characters, so the loop ends at 25,000,010. The 32 extra characters cover
    // that overshoot and the string never has to grow.
    longTitle.reserve(25000000 + 32);
    while (longTitle.size() < 25000000)
        longTitle += QStringLiteral("Sehr lange Meldung ");
    // The NUL characters are added as QChar(0), because QString counts its length and keeps them.
    // The target must hold the title without them, as "NUL-Bytes im Titel".
    const QString nulTitle = QStringLiteral("NUL") + QChar(0) + QStringLiteral("-Bytes im") + QChar(0)
                             + QStringLiteral(" Titel") + QChar(0);
    // The data tag in the name gives the file case and the server case a source of their own.
    const QString file = m_home.filePath(
        QStringLiteral("feindlich-%1.sqlite").arg(QLatin1String(QTest::currentDataTag())));
    // LooseTable has no constraints, so SQLite takes all ten rows and the choice is left to the
    // import. Rows 1, 6, 9 and 10 are to be copied. Rows 2 to 5 fail by link scheme, type or read
    // mark, rows 7 and 8 by an empty or NULL title.
    QVERIFY(makeFile(
        file,
        {
            {LooseTable, {}},
            row(1, longTitle, QStringLiteral("www.heise.de/news/1.html"), QStringLiteral("0"), QStringLiteral("n")),
            row(2, QStringLiteral("Skript als Link"), QStringLiteral("javascript:alert(document.cookie)"),
                QStringLiteral("0"), QStringLiteral("n")),
            row(3, QStringLiteral("Datei als Link"), QStringLiteral("file:///etc/passwd"), QStringLiteral("0"),
                QStringLiteral("n")),
            row(4, QStringLiteral("Fremder Typ"), QStringLiteral("www.heise.de/news/4.html"), QStringLiteral("0"),
                QStringLiteral("x")),
            row(5, QStringLiteral("Seltsam gelesen"), QStringLiteral("www.heise.de/news/5.html"), QStringLiteral("7"),
                QStringLiteral("n")),
            row(6, nulTitle, QStringLiteral("www.golem.de/news/6.html"), QStringLiteral("1"), QStringLiteral("g")),
            row(7, QString(QLatin1String("")), QStringLiteral("www.heise.de/news/7.html"), QStringLiteral("0"),
                QStringLiteral("n")),
            row(8, Null, QStringLiteral("www.heise.de/news/8.html"), QStringLiteral("0"), QStringLiteral("n")),
            row(9, QStringLiteral("Unmöglicher Tag"), QStringLiteral("https://www.pcwelt.de/news/9.html"),
                QStringLiteral("0"), QStringLiteral("p"), QStringLiteral("2024-02-30")),
            row(10, QStringLiteral("Normale Meldung über Apple's Pläne"),
                QStringLiteral("https://www.computerbase.de/news/10.html"), QStringLiteral("1"), QStringLiteral("c")),
        }));

    // Exit code 0 is expected although six rows are refused: refused rows are counted, they do not
    // make the import fail.
    const Run run = runImport(file);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out.trimmed(),
             QStringLiteral("4 Meldungen kopiert, 0 übersprungen (schon im Archiv), 6 abgewiesen (ungültig)."));
    // The long title as a refresh lists it: bounded at a blank, with "…".
    const QString bounded = boundTitle(longTitle);
    // The lower limit catches a title cut much too early, for instance at its first blank.
    QVERIFY(bounded.size() <= MaxTitleLength && bounded.size() > MaxTitleLength / 2);
    QVERIFY(bounded.startsWith(QStringLiteral("Sehr lange Meldung Sehr")) && bounded.endsWith(QChar(0x2026)));
    // Ids 1 to 4 follow each other, so a refused row uses up no id. The impossible day 2024-02-30
    // costs only the date: its row is kept with an empty DATUM.
    QCOMPARE(storedRows(onServer),
             (QStringList{
                 QStringLiteral("1|%1|www.heise.de/news/1.html|0|n|2024-05-01").arg(bounded),
                 QStringLiteral("2|NUL-Bytes im Titel|www.golem.de/news/6.html|1|g|2024-05-01"),
                 QStringLiteral("3|Unmöglicher Tag|https://www.pcwelt.de/news/9.html|0|p|"),
                 QStringLiteral(
                     "4|Normale Meldung über Apple´s Pläne|https://www.computerbase.de/news/10.html|1|c|2024-05-01"),
             }));
}

void TestImportArchive::failuresAreToldInGerman_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QStringList>("schema");
    QTest::addColumn<QString>("said");

    // The columns are the source file, the kind of target, whether the server is stopped, the
    // statements that build the file, and a part of the expected message. Here nothing creates the
    // file.
    QTest::newRow("no such file") << QStringLiteral("fehlt.sqlite") << true << false << QStringList()
                                  << QStringLiteral("gibt es nicht");
    QTest::newRow("not an archive") << QStringLiteral("text.sqlite") << true << false << QStringList()
                                    << QStringLiteral("kein lesbares KivoVorlix-Archiv");
    // The source is a valid, empty archive, so the failure can only come from the target.
    QTest::newRow("server down") << QStringLiteral("leer.sqlite") << true << true << QStringList()
                                 << QStringLiteral("konnte nicht geöffnet werden");
    // MELDUNGEN that is no table of its own is not read at all.
    QTest::newRow("no MELDUNGEN") << QStringLiteral("andere.sqlite") << false << false
                                  << QStringList{QStringLiteral("create table ANDERE (X TEXT)")}
                                  << QStringLiteral(
                                         "kein lesbares KivoVorlix-Archiv: Die Datei enthält keine Tabelle MELDUNGEN.");
    // The view's name is in lower case, as SQLite compares table names without regard to case. The
    // import has to recognise it all the same.
    QTest::newRow("a view")
        << QStringLiteral("sicht.sqlite") << false << false
        << QStringList{QStringLiteral("create table ALT (NEWSID INTEGER PRIMARY KEY, MELDUNG TEXT, LINK TEXT, "
                                      "GELESEN TEXT, TYP TEXT, DATUM DATE)"),
                       QStringLiteral("insert into ALT values (1, 'Meldung', 'www.heise.de/1.html', '0', 'n', "
                                      "'2024-05-01')"),
                       QStringLiteral("create view meldungen as select * from ALT")}
        << QStringLiteral("kein lesbares KivoVorlix-Archiv: MELDUNGEN ist darin eine Sicht (View), keine Tabelle.");
    // This recursion has no end condition, so an import that selected from the view would never
    // finish. It would be killed after the time limit and fail with exit code -1.
    QTest::newRow("a view without end")
        << QStringLiteral("endlos.sqlite") << false << false
        << QStringList{QStringLiteral(
               "create view MELDUNGEN as with recursive r(n) as (select 1 union all select n + 1 from r) "
               "select n as NEWSID, 'Meldung ' || n as MELDUNG, 'www.heise.de/news/' || n || '.html' as LINK, "
               "'0' as GELESEN, 'n' as TYP, '2024-05-01' as DATUM from r")}
        << QStringLiteral("kein lesbares KivoVorlix-Archiv: MELDUNGEN ist darin eine Sicht (View), keine Tabelle.");
    // Needs an SQLite built with FTS5; without it makeFile() fails and the case with it.
    QTest::newRow("a virtual table")
        << QStringLiteral("virtuell.sqlite") << false << false
        << QStringList{QStringLiteral(
                           "create virtual table MELDUNGEN using fts5(NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM)"),
                       QStringLiteral("insert into MELDUNGEN values (1, 'Meldung', 'www.heise.de/1.html', '0', 'n', "
                                      "'2024-05-01')")}
        << QStringLiteral(
               "kein lesbares KivoVorlix-Archiv: MELDUNGEN ist darin eine virtuelle Tabelle, keine gewöhnliche.");
}

void TestImportArchive::failuresAreToldInGerman()
{
    QFETCH(QString, file);
    QFETCH(bool, onServer);
    QFETCH(bool, serverDown);
    QFETCH(QStringList, schema);
    QFETCH(QString, said);
    if (onServer) {
        REQUIRE_SERVER();
        QVERIFY(writeSetup(ArchiveSettings::ServerDriver, m_server->uri()));
    } else {
        // The part before the first dot names the target, so "sicht.sqlite" is imported into
        // "ziel-sicht" and no two cases share a file.
        QVERIFY(useTarget(false, QStringLiteral("ziel-") + file.section(QLatin1Char('.'), 0, 0)));
    }
    const QString path = m_home.filePath(file);
    // The file name decides how the source is made: plain text, an empty archive made by
    // ArchiveStore, or the statements of the data row. With none of these the file stays absent.
    if (file == QLatin1String("text.sqlite")) {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Dies ist keine Datenbank, nur Text.\n");
    } else if (file == QLatin1String("leer.sqlite")) {
        ArchiveSettings local;
        local.dataSource = path;
        ArchiveStore maker;
        maker.setSettings(local);
        QVERIFY(maker.open());
    } else if (!schema.isEmpty()) {
        QList<std::pair<QString, QVariantList>> statements;
        for (const QString &statement : std::as_const(schema))
            statements.append({statement, {}});
        QVERIFY(makeFile(path, statements));
    }
    if (serverDown)
        m_server->stop();
    const Run run = runImport(path, 60000);
    // The server is brought back before any result is checked. A failing check returns from the
    // function at once and would leave the later cases without a server.
    if (serverDown)
        QVERIFY(m_server->restart());
    // Must be exactly 1: a crash or a timeout gives -1.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("KivoVorlix: ")) && run.err.contains(said), qPrintable(run.err));
    QVERIFY(!run.err.contains(Password));
    // Messages about a failure belong on the error channel; standard output is kept for the
    // summary of a completed import.
    QVERIFY(run.out.isEmpty());
    // An empty list means that the target exists with a readable MELDUNGEN and no rows, because
    // storedRows() reports a missing table as a row of its own.
    if (!onServer)
        QCOMPARE(storedRows(false), QStringList());
}

void TestImportArchive::endsOnSignalKeepingWhatItCopied_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<int>("signalNumber");
    // Each row gets its own target through the signal number, so the counts of one case do not
    // touch another.
    QTest::newRow("server, SIGTERM") << true << int(SIGTERM);
    QTest::newRow("file, SIGTERM") << false << int(SIGTERM);
    QTest::newRow("file, SIGINT") << false << int(SIGINT);
}

void TestImportArchive::endsOnSignalKeepingWhatItCopied()
{
    QFETCH(bool, onServer);
    QFETCH(int, signalNumber);
    if (onServer)
        REQUIRE_SERVER();
    // Built by the first case that gets here and remembered only after it succeeded, so a failed
    // attempt is repeated by the next case.
    if (m_largeFile.isEmpty()) {
        const QString file = m_home.filePath(QStringLiteral("gross.sqlite"));
        QList<std::pair<QString, QVariantList>> statements{{LooseTable, {}}, {QStringLiteral("begin"), {}}};
        // The number in the title equals the id. In an empty target a row copied in order gets the
        // same number again, which the check of the last row uses.
        for (int i = 1; i <= LargeFileRows; ++i)
            statements.append(row(i, QStringLiteral("Meldung %1 vor dem Abbruch").arg(i),
                                  QStringLiteral("www.heise.de/news/%1.html").arg(i), QStringLiteral("0"),
                                  QStringLiteral("n")));
        statements.append({QStringLiteral("commit"), {}});
        QVERIFY(makeFile(file, statements));
        m_largeFile = file;
    }
    QVERIFY(useTarget(onServer, QStringLiteral("signal_%1_%2")
                                    .arg(onServer ? QLatin1String("server") : QLatin1String("datei"))
                                    .arg(signalNumber)));

    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    startImport(program, m_largeFile);
    QVERIFY(program.waitForStarted(10000));
    // The first progress line comes while the import reads; the signal follows it.
    QByteArray said;
    const QDeadlineTimer deadline(120000);
    // Ends at the first complete line, at the program's end or after two minutes. The match below
    // then decides whether the line was the expected one.
    while (!said.contains('\n') && program.state() == QProcess::Running && !deadline.hasExpired()) {
        // Waits for the current read channel, which is standard output, while error output is
        // buffered meanwhile. The result is therefore ignored and the error channel read after
        // each wait. More than one line may have gathered by then.
        program.waitForReadyRead(1000);
        said += program.readAllStandardError();
    }
    // A line per 10,000 rows or per second, whichever comes first (a slow
    // build reads fewer rows in a second).
    static const QRegularExpression firstLine(
        QStringLiteral("^Import: (\\d+) von %1 Meldungen gelesen …\n").arg(LargeFileRows));
    const QRegularExpressionMatch first = firstLine.match(QString::fromUtf8(said));
    // Zero rows or more than 10,000 in the first line would mean that the progress is not reported
    // in the promised steps.
    QVERIFY2(first.hasMatch() && first.captured(1).toInt() > 0 && first.captured(1).toInt() <= 10000, said.constData());
    QCOMPARE(::kill(program.processId(), signalNumber), 0);
    Run stopped = finish(program, 120000);
    // The part read in the loop is put back in front, so that the whole error output is searched,
    // and shown if a check fails.
    stopped.err.prepend(QString::fromUtf8(said));
    // A program that did not handle the signal would be ended by it and give -1 here.
    QCOMPARE(stopped.exitCode, 1);
    QVERIFY(stopped.out.isEmpty());
    static const QRegularExpression summary(QStringLiteral(
        "\nKivoVorlix: Import abgebrochen: (\\d+) Meldungen kopiert, 0 übersprungen \\(schon im Archiv\\), "
        "0 abgewiesen \\(ungültig\\)\\. "));
    const QRegularExpressionMatch match = summary.match(stopped.err);
    QVERIFY2(match.hasMatch(), qPrintable(stopped.err));
    const int copied = match.captured(1).toInt();
    // Staying below the full number shows that the signal really cut the import short.
    QVERIFY2(copied >= 10000 && copied < LargeFileRows, qPrintable(stopped.err));

    // Every row it read went in, in the file's order, and none after.
    const QStringList rows = storedRows(onServer);
    QCOMPARE(rows.size(), copied);
    // Rows come in id order, and ids are unique. If 20,000 were copied, the last of 20,000 rows
    // must be "20000|Meldung 20000 …", which leaves no room for a gap or a row out of order.
    QVERIFY2(rows.last().startsWith(QStringLiteral("%1|Meldung %1 vor dem Abbruch|").arg(copied)),
             qPrintable(rows.last()));

    // A second run brings the rest.
    const Run rest = runImport(m_largeFile);
    QVERIFY2(rest.exitCode == 0, qPrintable(rest.err));
    QCOMPARE(rest.out.trimmed(),
             QStringLiteral("%1 Meldungen kopiert, %2 übersprungen (schon im Archiv), 0 abgewiesen (ungültig).")
                 .arg(LargeFileRows - copied)
                 .arg(copied));
}

void TestImportArchive::cleanupTestCase()
{
    // Ends the server while the test object still exists; without a server the pointer is null and
    // this does nothing.
    m_server.reset();
}

// Creates a QCoreApplication, so the test needs no display. The .moc file is included because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestImportArchive)
#include "tst_importarchive.moc"
