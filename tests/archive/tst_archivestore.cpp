/*
 * Runs ArchiveStore on real SQLite files and compares what the store reports with what a second
 * connection, RawDb, finds in the file. Settings go in before open, which creates folder and
 * tables; so rows are prepared through RawDb after a first open, unless a test builds the file
 * itself. Headlines enter through ArchiveHeadline, and storedRows reads back what has been
 * committed. Slots ending in _data supply the rows for the slot of the same name. KIVOVORLIX_HOME
 * belongs to the whole process, so the tests that set it clear it again before their next check.
 */
#include "archive/archivestore.h"
#include "platform/inifile.h"

#include <QAtomicInt>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

using namespace kivo;

namespace {

// openFailures and tableDroppedWhileOpen search error texts for this value, so it must be
// something that no message contains by chance.
const QString Password = QStringLiteral("Geheimwort-7f3a");

// A second, plain connection to the archive file: prepares and reads the
// file behind the store's back.
class RawDb
{
public:
    // Takes a new connection name from the counter, because addDatabase with a name already in use
    // would replace the earlier connection. Relaxed order is enough: the numbers need only be
    // distinct, not ordered against other memory.
    explicit RawDb(const QString &path)
        : m_name(QStringLiteral("raw-%1").arg(counter().fetchAndAddRelaxed(1)))
    {
        // Qt allows a connection to be used only in the thread that created it, so a RawDb must
        // stay in one thread. The writer thread further down makes its own.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Connection options take effect only when set before open. With this one, a lock held by
        // a store is waited for up to five seconds instead of failing the statement at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        m_opened = db.open();
    }
    ~RawDb()
    {
        {
            // The false keeps database() from opening a closed connection just to fetch it. The
            // inner braces destroy this handle before removeDatabase runs; otherwise Qt would warn
            // that the connection is still in use, and init makes such a warning a failure.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would share the name, and whichever object died first would remove the connection
    // under the other.
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    bool isOpen() const { return m_opened; }

    // Runs one statement, with the values bound to its question marks in order. error is written
    // only on failure, so a text from an earlier call stays in it after a success.
    bool exec(const QString &sql, const QVariantList &values = {}, QString *error = nullptr)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.prepare(sql);
        for (const QVariant &v : values)
            query.addBindValue(v);
        if (query.exec())
            return true;
        if (error)
            *error = query.lastError().text();
        return false;
    }

    // Copies the whole result into memory. A failed statement yields an empty list, the same as no
    // hits, so use exec where the difference matters.
    QList<QVariantList> rows(const QString &sql)
    {
        QList<QVariantList> result;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        // The rows are read once from front to back, so Qt need not keep those already passed. It
        // has to be set before exec.
        query.setForwardOnly(true);
        if (!query.exec(sql))
            return result;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            result << row;
        }
        return result;
    }

    // First column of the first row. Without a row the QVariant is invalid, and toInt() then gives
    // 0 and toString() an empty text.
    QVariant value(const QString &sql)
    {
        const auto all = rows(sql);
        return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
    }

    // SQLite puts the readable step into the last column of each plan row. EXPLAIN does not run
    // the statement, so even an update can be passed here without changing the file.
    QString plan(const QString &sql)
    {
        QStringList lines;
        for (const QVariantList &row : rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            lines << row.last().toString();
        return lines.join(QLatin1Char('\n'));
    }

private:
    // A static inside a function is set up once, on first use and protected against concurrent
    // threads, so RawDb objects in several threads can draw names from it.
    static QAtomicInt &counter()
    {
        static QAtomicInt c;
        return c;
    }
    QString m_name;
    bool m_opened = false;
};

// One call of ArchiveHeadline with the result expected from it: inserted is false for a title that
// must be recognised as already stored.
struct Call
{
    QChar letter;
    QString title;
    QString link;
    bool inserted;
};

// The columns NEWSID, MELDUNG, LINK and TYP, in the order storedRows selects them. NULL arrives as
// an empty text, so the two cannot be told apart here.
struct StoredRow
{
    int id;
    QString title;
    QString link;
    QString letter;
};

// The driver keeps its default. The tests pass an absolute path, so the home folder plays no part
// in where the file ends up.
ArchiveSettings settingsFor(const QString &path)
{
    ArchiveSettings settings;
    settings.dataSource = path;
    settings.password = Password;
    return settings;
}

// The immutable flag stops even root from creating files in the folder, which plain permissions
// would not. False means that chattr is missing, not permitted or not supported by the file
// system.
bool setImmutable(const QString &folder, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), folder}) == 0;
}

// ISO text such as 2024-01-05 sorts as text in the order of the dates. The day is the local one.
QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

// addColumn and QFETCH need a metatype for these lists, and the macro must stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(QList<Call>)
Q_DECLARE_METATYPE(QList<StoredRow>)

class TestArchiveStore : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test and also around each data row, so no row
    // finds the files of another.
    void init();
    void cleanup();

    void settingsFromIni_data();
    void settingsFromIni();
    void replaceApostrophes_data();
    void replaceApostrophes();

    void archiving_data();
    void archiving();
    void batchCommitsOnceAndKeepsHeadlinesApart();
    void readStateAndMarkRead();
    void listAllNewestFirst();
    void listAllStopsAtDamage();
    void relativePathBelowHome();
    void schema_data();
    void schema();
    void openTwiceAndSignals();
    void openFailures_data();
    void openFailures();
    void tableDroppedWhileOpen();
    void writerHoldingTheLockIsAwaited();
    void twoStoresOnOneFile_data();
    void twoStoresOnOneFile();

private:
    // The data folder does not exist in a new temporary folder. Store.open creates it; a test that
    // writes the file before that has to create it first.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("data/archiv.sqlite")); }
    QList<StoredRow> storedRows(const QString &path);

    // Held by pointer so that init can make a new folder for each run and cleanup can delete it;
    // null in between.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArchiveStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init keeps Qt Test from running the test body, so the tests can rely on
    // the folder.
    QVERIFY(m_dir->isValid());
    // The store prints nothing: no Qt warning (such as a connection removed
    // while still in use) and so never the password either.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestArchiveStore::cleanup()
{
    // Deletes the folder with everything in it. Stores and raw connections are local to the tests
    // and so already closed by now.
    m_dir.reset();
}

// Opens its own connection for each call, so it shows only what has been committed, not what a
// store still holds in an open batch. The order by NEWSID lets callers compare by position.
QList<StoredRow> TestArchiveStore::storedRows(const QString &path)
{
    RawDb raw(path);
    QList<StoredRow> result;
    for (const QVariantList &row : raw.rows(QStringLiteral("select NEWSID, MELDUNG, LINK, TYP from MELDUNGEN order by NEWSID")))
        result << StoredRow{row[0].toInt(), row[1].toString(), row[2].toString(), row[3].toString()};
    return result;
}

void TestArchiveStore::settingsFromIni_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("path");   // relative to the home folder, or absolute

    // The expected defaults are read from a fresh ArchiveSettings rather than spelled out, so only
    // their path appears as text in the rows below.
    const ArchiveSettings defaults;
    QTest::newRow("no section keeps the defaults")
        << QStringLiteral("[HOSTS]\nHeiseHost=x\n") << defaults.dataSource << defaults.driver << defaults.password
        << QStringLiteral("data/KivoVorlix.sqlite");
    // Section and key names match in any case, and a value may contain a space without quotes.
    QTest::newRow("every key, any case")
        << QStringLiteral("[archive]\ndata source=archiv/a.db\nDRIVER=QSQLITE\npassword=abc def\n")
        << QStringLiteral("archiv/a.db") << QStringLiteral("QSQLITE") << QStringLiteral("abc def")
        << QStringLiteral("archiv/a.db");
    // The driver value consists of blanks only and must count as empty, like the two with nothing
    // after the equals sign.
    QTest::newRow("empty values keep the defaults")
        << QStringLiteral("[ARCHIVE]\nData Source=\nDriver=  \nPassword=\n") << defaults.dataSource << defaults.driver
        << defaults.password << QStringLiteral("data/KivoVorlix.sqlite");
    // dataSource keeps the text as written; databasePath tidies it, here from
    // /var/tmp/../tmp/k.sqlite to /var/tmp/k.sqlite.
    QTest::newRow("absolute path stays")
        << QStringLiteral("[ARCHIVE]\nData Source=/var/tmp/../tmp/k.sqlite\n") << QStringLiteral("/var/tmp/../tmp/k.sqlite")
        << defaults.driver << defaults.password << QStringLiteral("/var/tmp/k.sqlite");
    // Backslashes too stay in dataSource and become slashes only in databasePath. The carriage
    // returns at the line ends must not end up in the value.
    QTest::newRow("windows separators")
        << QStringLiteral("[ARCHIVE]\r\nData Source=data\\alt\\KivoVorlix.sqlite\r\n")
        << QStringLiteral("data\\alt\\KivoVorlix.sqlite") << defaults.driver << defaults.password
        << QStringLiteral("data/alt/KivoVorlix.sqlite");
}

void TestArchiveStore::settingsFromIni()
{
    QFETCH(QString, ini);
    QFETCH(QString, dataSource);
    QFETCH(QString, driver);
    QFETCH(QString, password);
    QFETCH(QString, path);

    const QString file = m_dir->filePath(QStringLiteral("setup.ini"));
    {
        // The block ends the life of the QFile, which flushes the text to disk before load reads
        // it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(ini.toUtf8());
    }
    IniDocument doc;
    QVERIFY(doc.load(file));
    const ArchiveSettings settings = ArchiveSettings::fromIni(doc);
    QCOMPARE(settings.dataSource, dataSource);
    QCOMPARE(settings.driver, driver);
    QCOMPARE(settings.password, password);

    const QString home = m_dir->filePath(QStringLiteral("home"));
    qputenv("KIVOVORLIX_HOME", home.toLocal8Bit());
    const QString resolved = settings.databasePath();
    // Cleared before the comparison, because a failing QCOMPARE leaves the function and the
    // variable would stay set for the tests that follow.
    qunsetenv("KIVOVORLIX_HOME");
    // A relative path is expected below the home folder, an absolute one unchanged.
    QCOMPARE(resolved, path.startsWith(QLatin1Char('/')) ? path : home + QLatin1Char('/') + path);
}

void TestArchiveStore::replaceApostrophes_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");
    QTest::newRow("none") << QStringLiteral("Neuer Kernel") << QStringLiteral("Neuer Kernel");
    // Four apostrophes, among them the first and the last character, so replacing just the first
    // hit or only those inside words would fail.
    QTest::newRow("every one") << QStringLiteral("'Apple's' iPhone'") << QStringLiteral("´Apple´s´ iPhone´");
    // Only the plain apostrophe is replaced. As the acute accent itself stays, replacing a second
    // time changes nothing, and readStateAndMarkRead relies on that when it looks up a title
    // already converted.
    QTest::newRow("other quotes stay") << QStringLiteral("\"a\" ‚b‘ `c` ´d´") << QStringLiteral("\"a\" ‚b‘ `c` ´d´");
    QTest::newRow("empty") << QString() << QString();
}

void TestArchiveStore::replaceApostrophes()
{
    QFETCH(QString, title);
    QFETCH(QString, stored);
    QCOMPARE(ArchiveStore::replaceApostrophes(title), stored);
}

void TestArchiveStore::archiving_data()
{
    QTest::addColumn<QStringList>("before");   // statements run on the file first
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<QList<StoredRow>>("rows");

    const QChar n = QLatin1Char('n'), g = QLatin1Char('g'), s = QLatin1Char('s'), p = QLatin1Char('p');
    // The third call passes a null link, which must come back as an empty text.
    QTest::newRow("first id is 1, later ids follow on")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("Eins"), QStringLiteral("heise.de/1"), true},
                       {g, QStringLiteral("Zwei"), QStringLiteral("golem.de/2"), true},
                       {s, QStringLiteral("Drei"), QString(), true}}
        << QList<StoredRow>{{1, QStringLiteral("Eins"), QStringLiteral("heise.de/1"), QStringLiteral("n")},
                            {2, QStringLiteral("Zwei"), QStringLiteral("golem.de/2"), QStringLiteral("g")},
                            {3, QStringLiteral("Drei"), QString(), QStringLiteral("s")}};
    // The title alone decides what counts as a duplicate: link and letter differ here, and the
    // second call still returns false.
    QTest::newRow("two sources with one title: only the first")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("Gleicher Titel"), QStringLiteral("heise.de/a"), true},
                       {s, QStringLiteral("Gleicher Titel"), QStringLiteral("heise.de/security/a"), false}}
        << QList<StoredRow>{{1, QStringLiteral("Gleicher Titel"), QStringLiteral("heise.de/a"), QStringLiteral("n")}};
    // Another headline lies between the repeats, so comparing with just the latest row would not
    // be enough. The last call repeats title, link and letter exactly.
    QTest::newRow("re-published title keeps its first link and letter")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("Alt"), QStringLiteral("heise.de/alt"), true},
                       {g, QStringLiteral("Anderes"), QStringLiteral("golem.de/x"), true},
                       {p, QStringLiteral("Alt"), QStringLiteral("pcwelt.de/neu"), false},
                       {n, QStringLiteral("Alt"), QStringLiteral("heise.de/alt"), false}}
        << QList<StoredRow>{{1, QStringLiteral("Alt"), QStringLiteral("heise.de/alt"), QStringLiteral("n")},
                            {2, QStringLiteral("Anderes"), QStringLiteral("golem.de/x"), QStringLiteral("g")}};
    // Only the title is converted; the link keeps its apostrophes. The second call offers the same
    // title with apostrophes and the third with accents, and both must find the stored row.
    QTest::newRow("apostrophes stored as acute accents and recognised")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("Apple's 'iPhone' kommt"), QStringLiteral("heise.de/'q'"), true},
                       {g, QStringLiteral("Apple's 'iPhone' kommt"), QStringLiteral("golem.de/1"), false},
                       {g, QStringLiteral("Apple´s ´iPhone´ kommt"), QStringLiteral("golem.de/2"), false}}
        << QList<StoredRow>{{1, QStringLiteral("Apple´s ´iPhone´ kommt"), QStringLiteral("heise.de/'q'"),
                             QStringLiteral("n")}};
    // Question marks, semicolons and quotes must reach the table as they are, even a link that
    // consists of a placeholder. The apostrophe in the first title still becomes an accent.
    QTest::newRow("title with SQL characters is only data")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("x'); drop table MELDUNGEN; --"), QStringLiteral("a\"b"), true},
                       {n, QStringLiteral("100% ? ; \"Zitat\""), QStringLiteral("?"), true}}
        << QList<StoredRow>{{1, QStringLiteral("x´); drop table MELDUNGEN; --"), QStringLiteral("a\"b"), QStringLiteral("n")},
                            {2, QStringLiteral("100% ? ; \"Zitat\""), QStringLiteral("?"), QStringLiteral("n")}};
    // The table holds one row with NEWSID 41. The next id is 41 + 1 = 42; one taken from the row
    // count would be 2. The prepared title is recognised although the store did not write it.
    QTest::newRow("new id follows the highest id, not the count")
        << QStringList{QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, GELESEN, DATUM) values (41, 'Vorhanden', '1', '2024-02-03')")}
        << QList<Call>{{n, QStringLiteral("Neu"), QStringLiteral("heise.de/n"), true},
                       {g, QStringLiteral("Vorhanden"), QStringLiteral("golem.de/v"), false}}
        << QList<StoredRow>{{41, QStringLiteral("Vorhanden"), QString(), QString()},
                            {42, QStringLiteral("Neu"), QStringLiteral("heise.de/n"), QStringLiteral("n")}};
}

// Opens a store, runs the prepared statements, makes the calls in order and then compares the
// whole table with the expected rows, so an extra row fails as well as a missing one.
void TestArchiveStore::archiving()
{
    QFETCH(QStringList, before);
    QFETCH(QList<Call>, calls);
    QFETCH(QList<StoredRow>, rows);

    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QString error;
    // open comes before the prepared statements because it creates the table they insert into.
    QVERIFY2(store.open(&error), qPrintable(error));
    {
        RawDb raw(dbPath());
        for (const QString &sql : before)
            QVERIFY(raw.exec(sql));
    }
    // The day is taken before and after the calls, so a run across midnight accepts either date.
    const QString dayBefore = today();
    for (const Call &call : calls)
        QCOMPARE(store.ArchiveHeadline(call.letter, call.title, call.link), call.inserted);
    const QString dayAfter = today();

    const QList<StoredRow> stored = storedRows(dbPath());
    QCOMPARE(stored.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(stored[i].id, rows[i].id);
        QCOMPARE(stored[i].title, rows[i].title);
        QCOMPARE(stored[i].link, rows[i].link);
        QCOMPARE(stored[i].letter, rows[i].letter);
    }
    // New rows are unread and dated today, as ISO text.
    RawDb raw(dbPath());
    // Row 41 is the one prepared by hand, with its own date and read mark, so it is left out of
    // the check for new rows.
    const auto fresh = raw.rows(QStringLiteral("select GELESEN, DATUM, typeof(DATUM), typeof(GELESEN) from MELDUNGEN where NEWSID <> 41"));
    // Subtracting the number of statements works because each of them inserts exactly one row. In
    // the row with id 41 that is 2 - 1 = 1 new headline.
    QCOMPARE(fresh.size(), rows.size() - int(before.size()));
    for (const QVariantList &row : fresh) {
        QCOMPARE(row[0].toString(), QStringLiteral("0"));
        QVERIFY2(row[1].toString() == dayBefore || row[1].toString() == dayAfter, qPrintable(row[1].toString()));
        // DATUM is declared DATE, which SQLite treats as numeric: a number would be stored as a
        // number, and only text in date form stays text. typeof shows which one was written.
        QCOMPARE(row[2].toString(), QStringLiteral("text"));
        QCOMPARE(row[3].toString(), QStringLiteral("text"));
    }
}

// Covers a batch with a refused and a repeated headline in the middle, then a batch cut off by
// close.
void TestArchiveStore::batchCommitsOnceAndKeepsHeadlinesApart()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    {
        RawDb raw(dbPath());
        // The trigger is stored in the file and so also acts on the store's connection.
        // raise(abort) undoes just the refused insert and leaves the transaction open, which lets
        // the rest of the batch go on.
        QVERIFY(raw.exec(QStringLiteral("create trigger refuse before insert on MELDUNGEN when NEW.MELDUNG = 'Kaputt' "
                                        "begin select raise(abort, 'abgelehnt'); end")));
    }

    store.beginBatch();
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Erste"), QStringLiteral("heise.de/1")));
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Kaputt"), QStringLiteral("heise.de/2")));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Dritte"), QStringLiteral("golem.de/3")));
    // This title was inserted earlier in the same batch and is not yet committed; the store must
    // still recognise it.
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Erste"), QStringLiteral("golem.de/4")));
    {
        // Nothing is visible to another reader before the batch ends.
        RawDb raw(dbPath());
        // In WAL mode a reader is not blocked by the open write transaction and sees the last
        // committed state, which is the empty table.
        QCOMPARE(raw.rows(QStringLiteral("select count(*) from MELDUNGEN")), (QList<QVariantList>{{0}}));
    }
    store.endBatch();

    const QList<StoredRow> stored = storedRows(dbPath());
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0].id, 1);
    QCOMPARE(stored[0].title, QStringLiteral("Erste"));
    // The refused headline used up no id: the next one gets 2, not 3.
    QCOMPARE(stored[1].id, 2);
    QCOMPARE(stored[1].title, QStringLiteral("Dritte"));

    // A batch cut short by closing the archive stores nothing of it, and the
    // next headline after reopening commits on its own.
    store.beginBatch();
    QVERIFY(store.ArchiveHeadline(QLatin1Char('p'), QStringLiteral("Verworfen"), QStringLiteral("pcwelt.de/5")));
    store.close();
    // Ending the batch after close must do nothing, as its transaction is already gone.
    store.endBatch();
    QVERIFY(store.open(&error));
    // storedRows reads through another connection, so this title shows up there only if it was
    // committed without a batch around it.
    QVERIFY(store.ArchiveHeadline(QLatin1Char('c'), QStringLiteral("Danach"), QStringLiteral("computerbase.de/6")));
    QStringList titles;
    for (const StoredRow &row : storedRows(dbPath()))
        titles << row.title;
    QCOMPARE(titles, (QStringList{QStringLiteral("Erste"), QStringLiteral("Dritte"), QStringLiteral("Danach")}));
}

// Looks a title up in both spellings, marks one row as read and checks that its neighbours stay
// unread.
void TestArchiveStore::readStateAndMarkRead()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    const QString quoted = QStringLiteral("Microsoft's 'Patchday' im Mai");
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Erste Meldung"), QStringLiteral("heise.de/1")));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('s'), quoted, QStringLiteral("heise.de/2")));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Dritte Meldung"), QStringLiteral("golem.de/3")));

    // The original title (with apostrophes) finds the row stored with acute accents.
    ArchiveStore::ReadState state;
    QString error;
    QVERIFY(store.readState(quoted, &state, &error));
    QVERIFY(state.found);
    QCOMPARE(state.NEWSID, 2);
    QCOMPARE(state.GELESEN, 0);

    QVERIFY(store.markRead(state.NEWSID, &error));
    // Emptied so that the values checked next must come from the second lookup.
    state = {};
    QVERIFY(store.readState(ArchiveStore::replaceApostrophes(quoted), &state));
    QVERIFY(state.found);
    QCOMPARE(state.GELESEN, 1);
    QCOMPARE(state.NEWSID, 2);

    // Only that row is marked, and as text.
    RawDb raw(dbPath());
    // The select returns each row that is not unread, so comparing the complete result also shows
    // that no other row was touched.
    QCOMPARE(raw.rows(QStringLiteral("select NEWSID, GELESEN, typeof(GELESEN) from MELDUNGEN where GELESEN <> '0'")),
             (QList<QVariantList>{{2, QStringLiteral("1"), QStringLiteral("text")}}));
    QVERIFY(store.readState(QStringLiteral("Erste Meldung"), &state));
    QVERIFY(state.found);
    QCOMPARE(state.GELESEN, 0);
    QCOMPARE(state.NEWSID, 1);

    // An unknown title is no error.
    state.found = true;
    // Success and found are separate answers: true here means that the query ran. NEWSID still
    // holds 1 from the lookup before, so the 0 expected below shows that the old values are
    // cleared.
    QVERIFY(store.readState(QStringLiteral("Gibt es nicht"), &state, &error));
    QVERIFY(!state.found);
    QCOMPARE(state.GELESEN, 0);
    QCOMPARE(state.NEWSID, 0);
}

// The prepared ids do not follow the dates, so sorting by id alone would give a different order.
void TestArchiveStore::listAllNewestFirst()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    {
        RawDb raw(dbPath());
        const QString insert = QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values (?, ?, ?, ?, ?, ?)");
        QVERIFY(raw.exec(insert, {1, QStringLiteral("Januar A"), QStringLiteral("heise.de/a"), QStringLiteral("1"), QStringLiteral("n"), QStringLiteral("2024-01-05")}));
        QVERIFY(raw.exec(insert, {2, QStringLiteral("März"), QStringLiteral("golem.de/m"), QStringLiteral("0"), QStringLiteral("g"), QStringLiteral("2025-03-01")}));
        // An invalid QVariant is bound as NULL; this row stands for entries without link and
        // letter.
        QVERIFY(raw.exec(insert, {3, QStringLiteral("Januar B"), QVariant(), QStringLiteral("0"), QVariant(), QStringLiteral("2024-01-05")}));
        QVERIFY(raw.exec(insert, {4, QStringLiteral("Silvester"), QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("p"), QStringLiteral("2023-12-31")}));
        QVERIFY(raw.exec(insert, {5, QStringLiteral("Oktober"), QStringLiteral("y"), QStringLiteral("0"), QStringLiteral("c"), QStringLiteral("2024-10-01")}));
    }
    // Gets NEWSID 6, one above the highest prepared id, and today's date.
    QVERIFY(store.ArchiveHeadline(QLatin1Char('m'), QStringLiteral("Heute"), QStringLiteral("heise.de/mobil/h")));

    QList<ArchiveRow> rows;
    QString error;
    QVERIFY(store.listAll([&rows](const ArchiveRow &row) { rows << row; }, &error));
    QStringList order;
    for (const ArchiveRow &row : rows)
        order << row.NEWSID;
    // Newest date first: 6 is from today, 2 from March 2025, 5 from October 2024. Rows 3 and 1
    // share a date, so the higher id comes first, and 4 from 2023 ends the list.
    QCOMPARE(order, (QStringList{QStringLiteral("6"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("3"),
                                 QStringLiteral("1"), QStringLiteral("4")}));

    const ArchiveRow &first = rows.at(0);
    QCOMPARE(first.MELDUNG, QStringLiteral("Heute"));
    QCOMPARE(first.LINK, QStringLiteral("heise.de/mobil/h"));
    QCOMPARE(first.TYP, QStringLiteral("m"));
    QCOMPARE(first.GELESEN, QStringLiteral("0"));
    QCOMPARE(first.DATUM, today());
    // Position 3 holds the row with NEWSID 3; its NULL columns must arrive as empty texts and not
    // stop the list.
    const ArchiveRow &nulls = rows.at(3);
    QCOMPARE(nulls.MELDUNG, QStringLiteral("Januar B"));
    QVERIFY(nulls.LINK.isEmpty());
    QVERIFY(nulls.TYP.isEmpty());
    QCOMPARE(nulls.DATUM, QStringLiteral("2024-01-05"));
    QCOMPARE(rows.at(4).GELESEN, QStringLiteral("1"));
    QCOMPARE(rows.at(4).LINK, QStringLiteral("heise.de/a"));
}

// Damages the file on disk under an open store and checks that listAll delivers what comes before
// the damage and then reports an error.
void TestArchiveStore::listAllStopsAtDamage()
{
    // Three years of headlines, then one page in the middle of the table overwritten.
    const int count = 3000;
    {
        // Creates file and schema, then closes at the end of the block so that the rows can be
        // added from outside.
        ArchiveStore maker;
        maker.setSettings(settingsFor(dbPath()));
        QVERIFY(maker.open());
    }
    {
        RawDb raw(dbPath());
        // One transaction around the inserts; otherwise each of the 3000 would be committed
        // separately, which takes far longer.
        QVERIFY(raw.exec(QStringLiteral("BEGIN")));
        for (int i = 1; i <= count; ++i) {
            // Ids and dates rise together: i * 1095 / count spreads the rows over 1095 days, from
            // 0 for i = 1 to 1095 for i = 3000. Newest first therefore means falling ids without a
            // gap.
            QVERIFY(raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values (?, ?, ?, '0', 'n', ?)"),
                             {i, QStringLiteral("Meldung %1 mit einem recht langen Titel, wie ihn die Redaktionen gern schreiben").arg(i),
                              QStringLiteral("www.heise.de/newsticker/meldung/%1.html").arg(i),
                              QDate(2022, 1, 1).addDays(i * 1095 / count).toString(Qt::ISODate)}));
        }
        QVERIFY(raw.exec(QStringLiteral("COMMIT")));
        // Moves the rows from the WAL into the main file and empties the WAL. Otherwise SQLite
        // could read an intact copy of the page from there, and the overwriting would have no
        // effect.
        QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    // The table page that holds the rows in the middle of the archive.
    qint64 page = 0;
    {
        RawDb raw(dbPath());
        // dbstat lists the pages of the table; the order by path puts its leaves in key order, so
        // the middle one holds ids from the middle. dbstat is an optional part of SQLite, and
        // without it the result is empty and the test is skipped.
        const auto leaves = raw.rows(QStringLiteral("select pageno from dbstat where name = 'MELDUNGEN' and pagetype = 'leaf' order by path"));
        if (leaves.size() < 10)
            QSKIP("SQLite without the dbstat table");
        page = leaves.at(leaves.size() / 2).first().toLongLong();
    }
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    // Opened while the file is still intact, so that the error has to come from listAll and not
    // from open.
    QVERIFY(store.open());
    {
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so page 3 starts at byte 2 * 4096 = 8192. The 4096 must
        // match the page size of the file.
        QVERIFY(file.seek((page - 1) * 4096));
        QCOMPARE(file.write(QByteArray(4096, '\xA5')), qint64(4096));
    }
    int delivered = 0;
    QString last;
    QString error;
    // The order comes from the index on DATUM and NEWSID, while the other columns are fetched from
    // the table row by row. The damaged page is thus reached only after newer rows have been
    // delivered.
    const bool ok = store.listAll(
        [&](const ArchiveRow &row) {
            ++delivered;
            last = row.NEWSID;
        },
        &error);
    QVERIFY(!ok);
    QVERIFY2(!error.isEmpty(), "no error text");
    // The newest rows came through, in order, before the damage stopped the list.
    QVERIFY2(delivered > 0 && delivered < count, qPrintable(QString::number(delivered)));
    // The ids fall from 3000 one by one, so after 10 rows the last would be 3000 - 10 + 1 = 2991.
    // A skipped or repeated row breaks this sum.
    QCOMPARE(last, QString::number(count - delivered + 1));
}

// The home folder does not exist yet, so open has to create it along with the data folder in it.
void TestArchiveStore::relativePathBelowHome()
{
    const QString home = m_dir->filePath(QStringLiteral("heim"));
    qputenv("KIVOVORLIX_HOME", home.toLocal8Bit());
    ArchiveStore store;   // default settings: data/KivoVorlix.sqlite
    QString error;
    const bool opened = store.open(&error);
    // The path is needed only while opening. The headline below is stored after the variable is
    // gone and must still land in the same file.
    qunsetenv("KIVOVORLIX_HOME");
    QVERIFY2(opened, qPrintable(error));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Im Heimatordner"), QString()));
    QCOMPARE(storedRows(home + QStringLiteral("/data/KivoVorlix.sqlite")).size(), 1);
}

void TestArchiveStore::schema_data()
{
    QTest::addColumn<QStringList>("before");   // statements run on the file before the first open
    QTest::addColumn<int>("keptRows");

    QTest::newRow("new file") << QStringList() << 0;
    // The version is still 0 and the table has a row but no indexes. open must add them and keep
    // the row.
    QTest::newRow("unversioned table without indexes")
        << QStringList{QStringLiteral("CREATE TABLE MELDUNGEN (NEWSID INTEGER PRIMARY KEY, MELDUNG TEXT NOT NULL, LINK TEXT, "
                                      "GELESEN TEXT NOT NULL DEFAULT '0', TYP TEXT, DATUM DATE)"),
                       QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, DATUM) values (7, 'Alt', '2020-01-01')")}
        << 1;
    // The version number claims a finished schema, but the table is missing, so open cannot go by
    // the number alone.
    QTest::newRow("version 1 without table") << QStringList{QStringLiteral("PRAGMA user_version = 1")} << 0;
}

// Whatever the file held before, open must lead to the same version, columns and indexes, and the
// queries must be able to use those indexes.
void TestArchiveStore::schema()
{
    QFETCH(QStringList, before);
    QFETCH(int, keptRows);

    if (!before.isEmpty()) {
        // SQLite creates a missing file but not its folder, and the store has not run yet.
        QVERIFY(QDir().mkpath(QFileInfo(dbPath()).absolutePath()));
        RawDb raw(dbPath());
        for (const QString &sql : before)
            QVERIFY(raw.exec(sql));
    }
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));

    RawDb raw(dbPath());
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 1);
    // The journal mode is kept in the file, so the second connection sees what the store has set.
    QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(raw.value(QStringLiteral("select count(*) from MELDUNGEN")).toInt(), keptRows);

    // Columns: name, type, not null, default, primary key.
    QList<QVariantList> columns;
    // table_info returns position, name, type, not null, default and key; the position is dropped.
    // Converting to fixed types keeps the comparison independent of the number types and NULLs
    // that the driver returns.
    for (const QVariantList &c : raw.rows(QStringLiteral("PRAGMA table_info(MELDUNGEN)")))
        columns << QVariantList{c[1].toString(), c[2].toString(), c[3].toInt(), c[4].toString(), c[5].toInt()};
    // SQLite reports a default as SQL source, so the one for GELESEN includes its quotes.
    QCOMPARE(columns, (QList<QVariantList>{{QStringLiteral("NEWSID"), QStringLiteral("INTEGER"), 0, QString(), 1},
                                           {QStringLiteral("MELDUNG"), QStringLiteral("TEXT"), 1, QString(), 0},
                                           {QStringLiteral("LINK"), QStringLiteral("TEXT"), 0, QString(), 0},
                                           {QStringLiteral("GELESEN"), QStringLiteral("TEXT"), 1, QStringLiteral("'0'"), 0},
                                           {QStringLiteral("TYP"), QStringLiteral("TEXT"), 0, QString(), 0},
                                           {QStringLiteral("DATUM"), QStringLiteral("DATE"), 0, QString(), 0}}));

    // Besides the primary key, one index on MELDUNG and one on (DATUM desc, NEWSID desc).
    QStringList indexes;
    // An INTEGER PRIMARY KEY is the rowid itself and does not appear in this list. Names of
    // indexes are used only for the next query; what counts is their columns.
    for (const QVariantList &index : raw.rows(QStringLiteral("PRAGMA index_list(MELDUNGEN)"))) {
        QStringList keys;
        // index_xinfo also tells the sort direction in column 3, which the plainer index_info
        // leaves out.
        for (const QVariantList &key : raw.rows(QStringLiteral("PRAGMA index_xinfo(\"%1\")").arg(index[1].toString()))) {
            if (key[5].toInt() == 1)   // key column, not the rowid appended to every index
                keys << key[2].toString() + (key[3].toInt() ? QStringLiteral(" desc") : QString());
        }
        indexes << keys.join(QLatin1Char(','));
    }
    // Sorted so that the order in which the indexes were created does not matter.
    indexes.sort();
    QCOMPARE(indexes, (QStringList{QStringLiteral("DATUM desc,NEWSID desc"), QStringLiteral("MELDUNG")}));

    // And the statements use them instead of reading the whole table.
    const QString byTitle = raw.plan(QStringLiteral("select count(MELDUNG) mCount from MELDUNGEN where MELDUNG = 'x'"));
    QVERIFY2(byTitle.contains(QStringLiteral("INDEX")) && byTitle.contains(QStringLiteral("MELDUNG=?")), qPrintable(byTitle));
    const QString state = raw.plan(QStringLiteral("select GELESEN, NEWSID from MELDUNGEN where MELDUNG = 'x'"));
    QVERIFY2(state.contains(QStringLiteral("INDEX")) && state.contains(QStringLiteral("MELDUNG=?")), qPrintable(state));
    // SEARCH means that the highest id is fetched from the end of the key tree; a SCAN would read
    // all rows for each new headline.
    const QString maxId = raw.plan(QStringLiteral("select max (newsid) id from MELDUNGEN"));
    QVERIFY2(maxId.startsWith(QStringLiteral("SEARCH")), qPrintable(maxId));
    const QString mark = raw.plan(QStringLiteral("update MELDUNGEN set GELESEN = '1' where NEWSID = 3"));
    QVERIFY2(mark.contains(QStringLiteral("PRIMARY KEY")), qPrintable(mark));
    // TEMP B-TREE would mean that SQLite sorts the rows itself and must read them all before the
    // first one comes out. The index has to match both sort columns and their directions.
    const QString list = raw.plan(QStringLiteral("select DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID from MELDUNGEN "
                                                 "order by DATUM desc, NEWSID desc"));
    QVERIFY2(list.contains(QStringLiteral("USING INDEX")) && !list.contains(QStringLiteral("TEMP B-TREE")), qPrintable(list));

    // A later open finds the schema in place and keeps the rows.
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Bleibt"), QString()));
    store.close();
    QVERIFY(store.open());
    // The raw connection has stayed open across the reopening; each of its queries reads the
    // newest committed state.
    QCOMPARE(raw.value(QStringLiteral("select count(*) from MELDUNGEN")).toInt(), keptRows + 1);
}

// Follows one store through unopened, open, opened again, closed, closed again and reopened on
// another file.
void TestArchiveStore::openTwiceAndSignals()
{
    ArchiveStore store;
    QStringList events;
    // Three signals write into one list, which records their order across signals; separate spies
    // would give only the counts.
    connect(&store, &ArchiveStore::AfterConnect, this, [&events] { events << QStringLiteral("AfterConnect"); });
    connect(&store, &ArchiveStore::Disconnect, this, [&events] { events << QStringLiteral("Disconnect"); });
    connect(&store, &ArchiveStore::AfterDisconnect, this, [&events] { events << QStringLiteral("AfterDisconnect"); });

    QVERIFY(!store.isOpen());
    // Before the first open a headline is simply refused. readState is refused too, but it has to
    // say why in error.
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Zu früh"), QString()));
    ArchiveStore::ReadState state;
    QString error;
    QVERIFY(!store.readState(QStringLiteral("Zu früh"), &state, &error));
    QVERIFY(!error.isEmpty());

    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    QVERIFY(store.isOpen());
    QCOMPARE(events, QStringList{QStringLiteral("AfterConnect")});

    // Open again does nothing: no signal, and new settings wait for the next open.
    const QString second = m_dir->filePath(QStringLiteral("zweites/archiv.sqlite"));
    // New settings on an open store are only kept for later. The headline below still goes to the
    // first file, and the second is not even created.
    store.setSettings(settingsFor(second));
    QVERIFY(store.open());
    QCOMPARE(events, QStringList{QStringLiteral("AfterConnect")});
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Im ersten Archiv"), QString()));
    QVERIFY(!QFile::exists(second));
    QCOMPARE(storedRows(dbPath()).size(), 1);

    store.close();
    QVERIFY(!store.isOpen());
    QCOMPARE(events, (QStringList{QStringLiteral("AfterConnect"), QStringLiteral("Disconnect"), QStringLiteral("AfterDisconnect")}));
    // Closing a closed store must send no signals, so the list stays at three entries.
    store.close();
    QCOMPARE(events.size(), 3);
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Nach dem Schließen"), QString()));
    error.clear();
    QVERIFY(!store.markRead(1, &error));
    QVERIFY(!error.isEmpty());

    // Now the waiting settings apply: the second file is created, and afterwards each archive
    // holds exactly its own headline.
    QVERIFY(store.open());
    QCOMPARE(events.size(), 4);
    QCOMPARE(events.last(), QStringLiteral("AfterConnect"));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Im zweiten Archiv"), QString()));
    QCOMPARE(storedRows(second).size(), 1);
    QCOMPARE(storedRows(dbPath()).size(), 1);
}

// Each row names a way to make open fail and a fragment the message must contain. The fragments
// are short because the rest of the text may vary.
void TestArchiveStore::openFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");   // part of the error text

    QTest::newRow("missing driver") << QStringLiteral("driver") << QStringLiteral("QNOSUCHDRIVER");
    QTest::newRow("file is no database") << QStringLiteral("garbage") << QStringLiteral("not a database");
    QTest::newRow("immutable folder") << QStringLiteral("immutable") << QStringLiteral("unable to open");
    // Here the folder for the archive cannot be created, whereas in the row above it exists and
    // only the file cannot.
    QTest::newRow("folder below an immutable folder") << QStringLiteral("immutable-parent") << QStringLiteral("Ordner");
    QTest::newRow("archive of a newer version") << QStringLiteral("newer") << QStringLiteral("neueren Programmversion");
}

// Sets up one cause of failure, checks that open reports it and leaves the file alone, then
// removes the cause and opens the same store again.
void TestArchiveStore::openFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);

    ArchiveSettings settings = settingsFor(dbPath());
    const QString folder = QFileInfo(dbPath()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    QByteArray garbage;
    if (kind == QLatin1String("driver")) {
        settings.driver = QStringLiteral("QNOSUCHDRIVER");
    } else if (kind == QLatin1String("garbage")) {
        // The fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator random(4711);
        for (int i = 0; i < 8192; ++i)
            garbage.append(char(random.bounded(256)));
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    } else if (kind == QLatin1String("immutable") || kind == QLatin1String("immutable-parent")) {
        if (kind == QLatin1String("immutable-parent"))
            settings.dataSource = folder + QStringLiteral("/neu/archiv.sqlite");
        // Skipping at this point leaves nothing to undo, since the flag could not be set.
        if (!setImmutable(folder, true))
            QSKIP("chattr +i is not available here");
    } else if (kind == QLatin1String("newer")) {
        RawDb raw(dbPath());
        // One above the version 1 that open writes itself. The extra table gives the file exactly
        // one schema entry, which is counted again after the failed open.
        QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 2")));
        QVERIFY(raw.exec(QStringLiteral("create table ZUKUNFT (x)")));
    }

    ArchiveStore store;
    // The spies have to exist before open, or signals sent during it would be missed.
    QSignalSpy connected(&store, &ArchiveStore::AfterConnect);
    QSignalSpy disconnected(&store, &ArchiveStore::Disconnect);
    store.setSettings(settings);
    QString error;
    const bool opened = store.open(&error);
    // Released before the first check: a failing check leaves the function, and the temporary
    // folder could then not be deleted.
    if (kind.startsWith(QLatin1String("immutable")))
        setImmutable(folder, false);

    QVERIFY(!opened);
    QVERIFY(!store.isOpen());
    QVERIFY2(error.contains(expected), qPrintable(error));
    QVERIFY(!error.contains(Password));
    // A failed open sends neither signal, so a listener does not hear of a disconnect without a
    // connect before it.
    QCOMPARE(connected.count(), 0);
    QCOMPARE(disconnected.count(), 0);
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Titel"), QString()));

    // The file is left as it was.
    if (kind == QLatin1String("garbage")) {
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte by byte, so an archive that cannot be read is neither repaired nor
        // replaced by a new one.
        QCOMPARE(file.readAll(), garbage);
    } else if (kind == QLatin1String("newer")) {
        RawDb raw(dbPath());
        QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 2);
        // Switching to WAL would change the file for good. The version therefore has to be checked
        // before the journal mode is set and before tables are created.
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        QCOMPARE(raw.value(QStringLiteral("select count(*) from sqlite_master")).toInt(), 1);
    } else if (kind.startsWith(QLatin1String("immutable"))) {
        // Hidden files are listed too, so a leftover journal or half-made file would show up.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Once the cause is gone the same store opens (its failed connection left nothing behind).
    if (kind == QLatin1String("driver"))
        settings.driver = QStringLiteral("QSQLITE");
    else if (kind == QLatin1String("garbage"))
        QVERIFY(QFile::remove(dbPath()));
    else if (kind == QLatin1String("newer"))
        QVERIFY(RawDb(dbPath()).exec(QStringLiteral("PRAGMA user_version = 0")));
    // Passes on the corrected driver; for the other cases the settings are the same as before. The
    // immutable flag is already gone, so those two cases need no further step.
    store.setSettings(settings);
    QVERIFY2(store.open(&error), qPrintable(error));
    // Exactly one signal over both attempts, from the successful one.
    QCOMPARE(connected.count(), 1);
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Titel"), QString()));
}

// The table disappears under an open store. Calls must fail with a message but leave the store
// open and hold no lock.
void TestArchiveStore::tableDroppedWhileOpen()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Vorher"), QString()));
    // The temporary RawDb closes its connection at the end of this statement, so the drop is
    // finished before the store's next call.
    QVERIFY(RawDb(dbPath()).exec(QStringLiteral("drop table MELDUNGEN")));

    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Nachher"), QString()));
    // A failed statement is not a lost connection.
    QVERIFY(store.isOpen());

    ArchiveStore::ReadState state;
    QString error;
    QVERIFY(!store.readState(QStringLiteral("Vorher"), &state, &error));
    // SQLite names the missing table in its message, which shows that its text is passed on and
    // not replaced by a general one.
    QVERIFY2(error.contains(QStringLiteral("MELDUNGEN")), qPrintable(error));
    QVERIFY(!error.contains(Password));
    error.clear();
    QVERIFY(!store.markRead(1, &error));
    QVERIFY2(error.contains(QStringLiteral("MELDUNGEN")), qPrintable(error));
    error.clear();
    int delivered = 0;
    QVERIFY(!store.listAll([&delivered](const ArchiveRow &) { ++delivered; }, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(delivered, 0);

    // No transaction was left open: another writer gets in at once.
    RawDb other(dbPath());
    // A write transaction left open by the store would make this fail once the busy timeout of the
    // raw connection has run out.
    QVERIFY(other.exec(QStringLiteral("create table LEBT (x)")));

    // The next open builds the table again.
    store.close();
    // The file still says version 1 although the table is gone, the same state as in the last row
    // of schema_data.
    QVERIFY(store.open(&error));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Nachher"), QString()));
    QCOMPARE(storedRows(dbPath()).size(), 1);
}

// A second thread holds the write lock while the store archives. The store has to wait and then
// take the other's new row into account.
void TestArchiveStore::writerHoldingTheLockIsAwaited()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());

    // Another program writes for a moment while this one archives.
    std::atomic<bool> locked{false};
    std::atomic<bool> lockOk{false};
    std::thread writer([&] {
        RawDb raw(dbPath());
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first change, so a
        // failure to get it shows here.
        lockOk = raw.exec(QStringLiteral("BEGIN IMMEDIATE"))
                 && raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG) values (1, 'Vom anderen')"));
        // Set even if locking failed, or the loop below would wait forever; lockOk keeps the
        // result for later.
        locked = true;
        // Holds the lock long enough for the store to run into it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        raw.exec(QStringLiteral("COMMIT"));
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The result is only kept for now. A check that left the function here would destroy a thread
    // not yet joined, which ends the whole program.
    const bool stored = store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Eigene"), QString());
    writer.join();
    QVERIFY(lockOk);
    QVERIFY(stored);
    const auto rows = storedRows(dbPath());
    QCOMPARE(rows.size(), 2);
    // The other program has taken id 1. The store must look up the highest id after getting the
    // lock; a value read earlier would give 1 again and collide.
    QCOMPARE(rows[1].id, 2);
    QCOMPARE(rows[1].title, QStringLiteral("Eigene"));
}

// A round is one complete filling of a new file. The row with a single round has no threads and so
// gives the same result each time.
void TestArchiveStore::twoStoresOnOneFile_data()
{
    QTest::addColumn<int>("tickers");   // 0: two stores taking turns on this thread
    QTest::addColumn<int>("rounds");
    QTest::newRow("two stores taking turns") << 0 << 1;
    // A race shows only now and then, so the file is filled several times.
    QTest::newRow("two threads at once") << 2 << 4;
    QTest::newRow("four threads at once") << 4 << 2;
}

// Several stores offer the same 400 titles for one file. Exactly one of them may report each title
// as inserted, and the ids must run from 1 to 400.
void TestArchiveStore::twoStoresOnOneFile()
{
    QFETCH(int, tickers);
    QFETCH(int, rounds);

    // The tickers see the same feeds: every title is offered by each of them.
    const int count = 400;
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("Meldung Nummer %1 über 'alle' Ticker").arg(i);

    for (int round = 0; round < rounds; ++round) {
        // A new file per round, so each round starts with an empty table and the first title can
        // be contested again.
        const QString path = m_dir->filePath(QStringLiteral("data/runde%1.sqlite").arg(round));
        int inserted = 0;
        if (tickers == 0) {
            ArchiveStore a, b;
            a.setSettings(settingsFor(path));
            b.setSettings(settingsFor(path));
            QVERIFY(a.open());
            QVERIFY(b.open());
            for (int i = 0; i < count; ++i) {
                // The stores swap places on each pass: b goes first for i = 0, a for i = 1. Each
                // must therefore see what the other has just written.
                ArchiveStore &first = i % 2 ? a : b;
                ArchiveStore &second = i % 2 ? b : a;
                const bool one = first.ArchiveHeadline(QLatin1Char('n'), titles[i], QStringLiteral("a/%1").arg(i));
                const bool two = second.ArchiveHeadline(QLatin1Char('g'), titles[i], QStringLiteral("b/%1").arg(i));
                QVERIFY(one);
                QVERIFY(!two);
                inserted += int(one) + int(two);
            }
        } else {
            { // the schema first, so that all threads start on an existing file
                ArchiveStore maker;
                maker.setSettings(settingsFor(path));
                QVERIFY(maker.open());
            }
            // ready and openFailures together form a starting line: no thread goes on until each
            // has either opened the file or failed.
            std::atomic<int> ready{0};
            std::atomic<int> total{0};
            std::atomic<int> openFailures{0};
            // Runs in each thread with a store of its own, since a Qt connection must not be
            // shared between threads. It only counts; the checks follow on the main thread,
            // because a failing one would leave just this function.
            const auto ticker = [&](QChar letter) {
                ArchiveStore store;
                store.setSettings(settingsFor(path));
                const bool opened = store.open();
                ++(opened ? ready : openFailures);
                // Failed threads count as well, so the others do not wait for a store that will
                // not come.
                while (ready + openFailures < tickers)
                    std::this_thread::yield();
                if (!opened)
                    return;
                for (int i = 0; i < count; ++i) {
                    // A later refresh lists older titles again.
                    total += int(store.ArchiveHeadline(letter, titles[i], QString()));
                    // 7 and 400 have no common factor, so this reaches each title once, in another
                    // order. For i = 10 it offers title 70, which this thread has not reached yet;
                    // for i = 60 it is 420 % 400 = 20, already offered.
                    total += int(store.ArchiveHeadline(letter, titles[(i * 7) % count], QString()));
                }
            };
            std::vector<std::thread> threads;
            // The letters come from a text of four, so tickers must not be larger than 4.
            for (int t = 0; t < tickers; ++t)
                threads.emplace_back(ticker, QLatin1Char("ngsp"[t]));
            for (std::thread &thread : threads)
                thread.join();
            // Checked only after the threads are joined: leaving the function earlier would
            // destroy running ones and the counters they use.
            QCOMPARE(openFailures.load(), 0);
            inserted = total;
        }

        // Counts the calls that returned true over all stores. More than 400 would mean that two
        // stores both claimed one title, fewer that an insert was lost or refused.
        QCOMPARE(inserted, count);
        const QList<StoredRow> rows = storedRows(path);
        QCOMPARE(rows.size(), count);
        // insert reports false in second for a title already in the set, which finds duplicates
        // that the row count alone could hide.
        std::set<QString> seen;
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].id, i + 1);   // distinct ids without gaps
            QVERIFY2(seen.insert(rows[i].title).second, qPrintable(rows[i].title));
        }
    }
}

// Files, SQL and threads need no window, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestArchiveStore)
#include "tst_archivestore.moc"
