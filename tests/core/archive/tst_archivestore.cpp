/*
 * Runs the archive store against SQLite files in a temporary folder: settings, archiving alone and
 * in batches, read marks, listing, faults and the journal. Each data row starts with an empty
 * folder, so dbPath() names a file that doesn't exist until a store or a helper creates it.
 * Headlines go in through the store and are mostly read back through a separate raw connection,
 * which sees only what was committed. Faults come from outside the store, as triggers, a held lock
 * or overwritten pages. Tests that write raw rows first let a store or fillArchive create the
 * table.
 */
#include "archive/archivestore.h"
#include "archivetestdb.h"
#include "platform/inifile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;
using namespace archivetest;

class TestArchiveStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void journalIsCheckpointedOnAWorker();
    void closingLeavesNoJournal_data();
    void closingLeavesNoJournal();
    void cleanup();

    void settingsFromIni_data();
    void settingsFromIni();
    void replaceApostrophes_data();
    void replaceApostrophes();

    void archiving_data();
    void archiving();
    void batchCommitsOnceAndKeepsHeadlinesApart();
    void batchTellsItsFirstFailure_data();
    void batchTellsItsFirstFailure();
    void readStateAndMarkRead();
    void listAllNewestFirst();
    void listAllStopsAtDamage();

private:
    // Valid between init and cleanup only. The "data" folder in it isn't made by init, so opening
    // a store has to create the folder along with the file.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("data/archiv.sqlite")); }
    // Gives the whole table in id order, so that tests can compare it by index. A NULL link or
    // letter comes back as an empty string and can't be told from an empty one.
    QList<StoredRow> storedRows(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before every data row. The warning rule set at its end lasts only for the running test
// function, so it has to be set here and not once for the class.
void TestArchiveStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The store prints nothing: no Qt warning (such as a connection removed
    // while still in use) and so never the password either.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestArchiveStore::cleanup()
{
    // Deletes the folder with the database in it. The stores and raw connections are locals of the
    // test functions and so are gone by now.
    m_dir.reset();
}

QList<StoredRow> TestArchiveStore::storedRows(const QString &path)
{
    // A connection of its own: rows of a batch still open in the store would not show up here.
    RawDb raw(path);
    QList<StoredRow> result;
    for (const QVariantList &row :
         raw.rows(QStringLiteral("select NEWSID, MELDUNG, LINK, TYP from MELDUNGEN order by NEWSID")))
        result << StoredRow{row[0].toInt(), row[1].toString(), row[2].toString(), row[3].toString()};
    return result;
}

void TestArchiveStore::settingsFromIni_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("path"); // relative to the home folder, or absolute

    // Where a key is missing or empty, the expected values come from a default-constructed
    // ArchiveSettings, so only the default path is spelled out in the rows.
    const ArchiveSettings defaults;
    QTest::newRow("no section keeps the defaults")
        << QStringLiteral("[HOSTS]\nHeiseHost=x\n") << defaults.dataSource << defaults.driver << defaults.password
        << QStringLiteral("data/KivoVorlix.sqlite");
    QTest::newRow("every key, any case") << QStringLiteral(
        "[archive]\ndata source=archiv/a.db\nDRIVER=QSQLITE\npassword=abc def\n")
                                         << QStringLiteral("archiv/a.db") << QStringLiteral("QSQLITE")
                                         << QStringLiteral("abc def") << QStringLiteral("archiv/a.db");
    // A value of nothing but blanks, as for Driver here, counts as empty too.
    QTest::newRow("empty values keep the defaults")
        << QStringLiteral("[ARCHIVE]\nData Source=\nDriver=  \nPassword=\n") << defaults.dataSource << defaults.driver
        << defaults.password << QStringLiteral("data/KivoVorlix.sqlite");
    // The setting itself stays as written. Only databasePath() tidies it, from
    // "/var/tmp/../tmp/k.sqlite" to "/var/tmp/k.sqlite".
    QTest::newRow("absolute path stays") << QStringLiteral("[ARCHIVE]\nData Source=/var/tmp/../tmp/k.sqlite\n")
                                         << QStringLiteral("/var/tmp/../tmp/k.sqlite") << defaults.driver
                                         << defaults.password << QStringLiteral("/var/tmp/k.sqlite");
    // The backslashes stay in dataSource and become slashes only in the path. The line ends with
    // CR LF, and the CR must not end up in the value.
    QTest::newRow("windows separators") << QStringLiteral("[ARCHIVE]\r\nData Source=data\\alt\\KivoVorlix.sqlite\r\n")
                                        << QStringLiteral("data\\alt\\KivoVorlix.sqlite") << defaults.driver
                                        << defaults.password << QStringLiteral("data/alt/KivoVorlix.sqlite");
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
        // The block closes the file, and so flushes it, before load() reads it.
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
    // The home folder is read from the environment when databasePath() is called. The variable is
    // unset before the comparison, because a failing QCOMPARE returns at once and would leave it
    // set for the tests after this one.
    qputenv("KIVOVORLIX_HOME", home.toLocal8Bit());
    const QString resolved = settings.databasePath();
    qunsetenv("KIVOVORLIX_HOME");
    // Absolute paths must ignore the home folder, while relative ones are joined to it:
    // "archiv/a.db" becomes "<home>/archiv/a.db".
    QCOMPARE(resolved, path.startsWith(QLatin1Char('/')) ? path : home + QLatin1Char('/') + path);
}

void TestArchiveStore::replaceApostrophes_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");
    QTest::newRow("none") << QStringLiteral("Neuer Kernel") << QStringLiteral("Neuer Kernel");
    // Leading, inner and trailing apostrophes are all replaced, not just the first.
    QTest::newRow("every one") << QStringLiteral("'Apple's' iPhone'") << QStringLiteral("´Apple´s´ iPhone´");
    // An acute accent stays as it is, so replacing a second time changes nothing. Looking up a
    // title in its stored form depends on that.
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
    // Each row gives statements to run on the file, calls with the result each must return, and
    // the complete table expected afterwards.
    QTest::addColumn<QStringList>("before"); // statements run on the file first
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<QList<StoredRow>>("rows");

    const QChar n = QLatin1Char('n'), g = QLatin1Char('g'), s = QLatin1Char('s'), p = QLatin1Char('p');
    QTest::newRow("first id is 1, later ids follow on")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("Eins"), QStringLiteral("heise.de/1"), true},
                       {g, QStringLiteral("Zwei"), QStringLiteral("golem.de/2"), true},
                       {s, QStringLiteral("Drei"), QString(), true}}
        << QList<StoredRow>{{1, QStringLiteral("Eins"), QStringLiteral("heise.de/1"), QStringLiteral("n")},
                            {2, QStringLiteral("Zwei"), QStringLiteral("golem.de/2"), QStringLiteral("g")},
                            {3, QStringLiteral("Drei"), QString(), QStringLiteral("s")}};
    // The title alone decides whether a headline is known. Another letter and another link don't
    // make it a new one.
    QTest::newRow("two sources with one title: only the first")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("Gleicher Titel"), QStringLiteral("heise.de/a"), true},
                       {s, QStringLiteral("Gleicher Titel"), QStringLiteral("heise.de/security/a"), false}}
        << QList<StoredRow>{{1, QStringLiteral("Gleicher Titel"), QStringLiteral("heise.de/a"), QStringLiteral("n")}};
    QTest::newRow("re-published title keeps its first link and letter")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("Alt"), QStringLiteral("heise.de/alt"), true},
                       {g, QStringLiteral("Anderes"), QStringLiteral("golem.de/x"), true},
                       {p, QStringLiteral("Alt"), QStringLiteral("pcwelt.de/neu"), false},
                       {n, QStringLiteral("Alt"), QStringLiteral("heise.de/alt"), false}}
        << QList<StoredRow>{{1, QStringLiteral("Alt"), QStringLiteral("heise.de/alt"), QStringLiteral("n")},
                            {2, QStringLiteral("Anderes"), QStringLiteral("golem.de/x"), QStringLiteral("g")}};
    // Only the title is converted, the link keeps its apostrophes. The third call passes the
    // accents directly and is refused as well, since both spellings end in the same stored title.
    QTest::newRow("apostrophes stored as acute accents and recognised")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("Apple's 'iPhone' kommt"), QStringLiteral("heise.de/'q'"), true},
                       {g, QStringLiteral("Apple's 'iPhone' kommt"), QStringLiteral("golem.de/1"), false},
                       {g, QStringLiteral("Apple´s ´iPhone´ kommt"), QStringLiteral("golem.de/2"), false}}
        << QList<StoredRow>{
               {1, QStringLiteral("Apple´s ´iPhone´ kommt"), QStringLiteral("heise.de/'q'"), QStringLiteral("n")}};
    // The apostrophe would end a string literal if the title were pasted into the statement. Here
    // it must come back as an acute accent and the rest unchanged, with the table still there for
    // the second call.
    QTest::newRow("title with SQL characters is only data")
        << QStringList()
        << QList<Call>{{n, QStringLiteral("x'); drop table MELDUNGEN; --"), QStringLiteral("a\"b"), true},
                       {n, QStringLiteral("100% ? ; \"Zitat\""), QStringLiteral("?"), true}}
        << QList<StoredRow>{{1, QStringLiteral("x´); drop table MELDUNGEN; --"), QStringLiteral("a\"b"),
                             QStringLiteral("n")},
                            {2, QStringLiteral("100% ? ; \"Zitat\""), QStringLiteral("?"), QStringLiteral("n")}};
    // There is one row, with id 41, so counting rows would give 2 where 42 is right. The second
    // call is refused because of its title, although that row was not written by the store.
    QTest::newRow("new id follows the highest id, not the count")
        << QStringList{QStringLiteral(
               "insert into MELDUNGEN (NEWSID, MELDUNG, GELESEN, DATUM) values (41, 'Vorhanden', '1', '2024-02-03')")}
        << QList<Call>{{n, QStringLiteral("Neu"), QStringLiteral("heise.de/n"), true},
                       {g, QStringLiteral("Vorhanden"), QStringLiteral("golem.de/v"), false}}
        << QList<StoredRow>{{41, QStringLiteral("Vorhanden"), QString(), QString()},
                            {42, QStringLiteral("Neu"), QStringLiteral("heise.de/n"), QStringLiteral("n")}};
}

void TestArchiveStore::archiving()
{
    QFETCH(QStringList, before);
    QFETCH(QList<Call>, calls);
    QFETCH(QList<StoredRow>, rows);

    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QString error;
    // The store is opened first because that creates the table the statements in "before" insert
    // into.
    QVERIFY2(store.open(&error), qPrintable(error));
    {
        RawDb raw(dbPath());
        for (const QString &sql : before)
            QVERIFY(raw.exec(sql));
    }
    // The day is taken before and after the calls, and either is accepted below, so a run across
    // midnight doesn't fail.
    const QString dayBefore = today();
    for (const Call &call : calls)
        QCOMPARE(store.ArchiveHeadline(call.letter, call.title, call.link), call.inserted);
    const QString dayAfter = today();

    const QList<StoredRow> stored = storedRows(dbPath());
    // The sizes are compared first, so that stored[i] in the loop can't run past the end.
    QCOMPARE(stored.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(stored[i].id, rows[i].id);
        QCOMPARE(stored[i].title, rows[i].title);
        QCOMPARE(stored[i].link, rows[i].link);
        QCOMPARE(stored[i].letter, rows[i].letter);
    }
    // New rows are unread and dated today, as ISO text.
    RawDb raw(dbPath());
    // Id 41 is the row put in beforehand, which has its own date and is marked read, so it is left
    // out. typeof tells the text '0' from the number 0, which toString() would not.
    const auto fresh = raw.rows(
        QStringLiteral("select GELESEN, DATUM, typeof(DATUM), typeof(GELESEN) from MELDUNGEN where NEWSID <> 41"));
    // In the row with a prepared headline this is 2 - 1 = 1 new row. In the others nothing was
    // prepared and all rows are new.
    QCOMPARE(fresh.size(), rows.size() - int(before.size()));
    for (const QVariantList &row : fresh) {
        QCOMPARE(row[0].toString(), QStringLiteral("0"));
        QVERIFY2(row[1].toString() == dayBefore || row[1].toString() == dayAfter, qPrintable(row[1].toString()));
        QCOMPARE(row[2].toString(), QStringLiteral("text"));
        QCOMPARE(row[3].toString(), QStringLiteral("text"));
    }
}

void TestArchiveStore::batchCommitsOnceAndKeepsHeadlinesApart()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    {
        // The trigger needs the table, so the store has opened before. raise(abort) undoes just
        // the refused insert and leaves the transaction open, which lets the headlines after it
        // still go in.
        RawDb raw(dbPath());
        QVERIFY(raw.exec(QStringLiteral("create trigger refuse before insert on MELDUNGEN when NEW.MELDUNG = 'Kaputt' "
                                        "begin select raise(abort, 'abgelehnt'); end")));
    }

    store.beginBatch();
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Erste"), QStringLiteral("heise.de/1")));
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Kaputt"), QStringLiteral("heise.de/2")));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Dritte"), QStringLiteral("golem.de/3")));
    // The title is known although its row isn't committed yet: duplicates are recognised within a
    // batch too.
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Erste"), QStringLiteral("golem.de/4")));
    {
        // Nothing is visible to another reader before the batch ends.
        RawDb raw(dbPath());
        QCOMPARE(raw.rows(QStringLiteral("select count(*) from MELDUNGEN")), (QList<QVariantList>{{0}}));
    }
    store.endBatch();

    const QList<StoredRow> stored = storedRows(dbPath());
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0].id, 1);
    QCOMPARE(stored[0].title, QStringLiteral("Erste"));
    // "Dritte" gets id 2, so the refused headline between the two used up no id.
    QCOMPARE(stored[1].id, 2);
    QCOMPARE(stored[1].title, QStringLiteral("Dritte"));

    // A batch cut short by closing the archive stores nothing of it, and the
    // next headline after reopening commits on its own.
    store.beginBatch();
    QVERIFY(store.ArchiveHeadline(QLatin1Char('p'), QStringLiteral("Verworfen"), QStringLiteral("pcwelt.de/5")));
    store.close();
    // The batch is already gone with the close. This late call must neither bring its headline
    // back nor leave the reopened store inside a batch.
    store.endBatch();
    QVERIFY(store.open(&error));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('c'), QStringLiteral("Danach"), QStringLiteral("computerbase.de/6")));
    QStringList titles;
    // "Danach" is seen through another connection without an endBatch after it, which shows that
    // it was committed at once.
    for (const StoredRow &row : storedRows(dbPath()))
        titles << row.title;
    QCOMPARE(titles, (QStringList{QStringLiteral("Erste"), QStringLiteral("Dritte"), QStringLiteral("Danach")}));
}

void TestArchiveStore::batchTellsItsFirstFailure_data()
{
    // The fault is arranged by name in the test itself, with an empty name for none. The status is
    // what endBatch must return.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("inserted"); // what ArchiveHeadline returns for the new headlines
    QTest::addColumn<QString>("status");
    QTest::newRow("all archived") << QString() << true << QString();
    QTest::newRow("refused by the archive")
        << QStringLiteral("trigger") << false << QStringLiteral("Archiv: abgelehnt");
    QTest::newRow("damaged title index") << QStringLiteral("damage") << false << QStringLiteral("Archiv: beschädigt");
    // Another program holds the write lock for longer than the store waits
    // (five seconds): the batch cannot start, nor can the first headline on
    // its own; the lock is free for the next ones.
    QTest::newRow("write lock held elsewhere") << QStringLiteral("lock") << true << QStringLiteral("Archiv: gesperrt");
}

void TestArchiveStore::batchTellsItsFirstFailure()
{
    QFETCH(QString, fault);
    QFETCH(bool, inserted);
    QFETCH(QString, status);

    // The archive starts with 2000 rows, so ids above 2000 below are the headlines of this batch.
    QVERIFY(fillArchive(dbPath(), 2000));
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    const QString known = QStringLiteral(
        "Meldung 7 mit einem recht langen Titel, wie ihn die Redaktionen gern schreiben");
    RawDb other(dbPath());
    if (fault == QLatin1String("trigger")) {
        // Two different refusals: only the first is told.
        QVERIFY(other.exec(QStringLiteral("create trigger refuse before insert on MELDUNGEN when NEW.MELDUNG = 'Neu 1' "
                                          "begin select raise(abort, 'abgelehnt'); end")));
        // The second trigger refuses with another text. If the store kept its last failure instead
        // of its first, the status would read "auch abgelehnt".
        QVERIFY(
            other.exec(QStringLiteral("create trigger refuse2 before insert on MELDUNGEN when NEW.MELDUNG = 'Neu 2' "
                                      "begin select raise(abort, 'auch abgelehnt'); end")));
    } else if (fault == QLatin1String("damage")) {
        // Every leaf of the title index: each lookup of a title runs into one.
        const QList<QVariantList> pages = other.rows(
            QStringLiteral("select pageno from dbstat where name = 'MELDUNGEN_MELDUNG' and pagetype = 'leaf'"));
        // Without dbstat the query gives no rows, and a few pages would not be the index meant
        // here, so the case is skipped.
        if (pages.size() < 3)
            QSKIP("SQLite without the dbstat table");
        for (const QVariantList &row : pages)
            QVERIFY(overwritePage(dbPath(), row.first().toLongLong()));
    } else if (fault == QLatin1String("lock")) {
        // BEGIN IMMEDIATE takes the write lock at once, without writing anything, and holds it
        // until the ROLLBACK below.
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }

    store.beginBatch();
    // False in every case, but for different reasons: the title is already archived, its lookup
    // hits a damaged page, or the archive is locked.
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), known, QString()));
    if (fault == QLatin1String("lock"))
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    // In the lock case these two are archived although the batch never started, each on its own
    // now that the lock is free.
    QCOMPARE(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Neu 1"), QString()), inserted);
    QCOMPARE(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Neu 2"), QString()), inserted);
    // In the lock case the status tells of the failure even though both new headlines went in. It
    // reports the first thing that went wrong, not whether anything was stored.
    QCOMPARE(store.endBatch(), status);
    QCOMPARE(other.value(QStringLiteral("select count(*) from MELDUNGEN where NEWSID > 2000")).toInt(),
             inserted ? 2 : 0);

    // The next batch starts afresh.
    store.beginBatch();
    // An empty batch ends with an empty text, so the failure of the batch before is not told
    // twice.
    QCOMPARE(store.endBatch(), QString());
}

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
    // The row was stored with accents, so readState must convert the title just as archiving did,
    // or it would find nothing.
    QVERIFY(store.readState(quoted, &state, &error));
    QVERIFY(state.found);
    QCOMPARE(state.NEWSID, 2);
    QCOMPARE(state.GELESEN, 0);

    QVERIFY(store.markRead(state.NEWSID, &error));
    // Cleared so that the values of the first lookup can't satisfy the checks after the second.
    state = {};
    QVERIFY(store.readState(ArchiveStore::replaceApostrophes(quoted), &state));
    QVERIFY(state.found);
    QCOMPARE(state.GELESEN, 1);
    QCOMPARE(state.NEWSID, 2);

    // Only that row is marked, and as text.
    RawDb raw(dbPath());
    // Exactly one row differs from '0', the one marked. Its type must be text, as for new rows,
    // since the queries compare the column with text.
    QCOMPARE(raw.rows(QStringLiteral("select NEWSID, GELESEN, typeof(GELESEN) from MELDUNGEN where GELESEN <> '0'")),
             (QList<QVariantList>{{2, QStringLiteral("1"), QStringLiteral("text")}}));
    QVERIFY(store.readState(QStringLiteral("Erste Meldung"), &state));
    QVERIFY(state.found);
    QCOMPARE(state.GELESEN, 0);
    QCOMPARE(state.NEWSID, 1);

    // An unknown title is no error.
    state.found = true;
    // found was set to true beforehand, and NEWSID still holds 1 from the last lookup. The call
    // must clear both and still return true, because not finding a title is a valid answer.
    QVERIFY(store.readState(QStringLiteral("Gibt es nicht"), &state, &error));
    QVERIFY(!state.found);
    QCOMPARE(state.GELESEN, 0);
    QCOMPARE(state.NEWSID, 0);
}

void TestArchiveStore::listAllNewestFirst()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    {
        RawDb raw(dbPath());
        // The ids deliberately don't follow the dates: sorting by id alone would give 6, 5, 4, 3,
        // 2, 1 and fail.
        const QString insert = QStringLiteral(
            "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values (?, ?, ?, ?, ?, ?)");
        QVERIFY(raw.exec(insert, {1, QStringLiteral("Januar A"), QStringLiteral("heise.de/a"), QStringLiteral("1"),
                                  QStringLiteral("n"), QStringLiteral("2024-01-05")}));
        QVERIFY(raw.exec(insert, {2, QStringLiteral("März"), QStringLiteral("golem.de/m"), QStringLiteral("0"),
                                  QStringLiteral("g"), QStringLiteral("2025-03-01")}));
        // Link and letter are NULL here. The list must hand them out as empty strings.
        QVERIFY(raw.exec(insert, {3, QStringLiteral("Januar B"), QVariant(), QStringLiteral("0"), QVariant(),
                                  QStringLiteral("2024-01-05")}));
        QVERIFY(raw.exec(insert, {4, QStringLiteral("Silvester"), QStringLiteral("x"), QStringLiteral("0"),
                                  QStringLiteral("p"), QStringLiteral("2023-12-31")}));
        QVERIFY(raw.exec(insert, {5, QStringLiteral("Oktober"), QStringLiteral("y"), QStringLiteral("0"),
                                  QStringLiteral("c"), QStringLiteral("2024-10-01")}));
    }
    // Archived last, so it gets id 6, one above the highest, and today's date.
    QVERIFY(store.ArchiveHeadline(QLatin1Char('m'), QStringLiteral("Heute"), QStringLiteral("heise.de/mobil/h")));

    QList<ArchiveRow> rows;
    QString error;
    QVERIFY(store.listAll([&rows](const ArchiveRow &row) { rows << row; }, &error));
    QStringList order;
    for (const ArchiveRow &row : rows)
        order << row.NEWSID;
    // Sorted by date, then by id, both descending: 6 is today's, 2 is from March 2025, 5 from
    // October 2024. 3 and 1 share 2024-01-05, so the higher id comes first, and 4 from 2023 is
    // last.
    QCOMPARE(order, (QStringList{QStringLiteral("6"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("3"),
                                 QStringLiteral("1"), QStringLiteral("4")}));

    // A reference into the list, which holds because nothing is added to it any more.
    const ArchiveRow &first = rows.at(0);
    QCOMPARE(first.MELDUNG, QStringLiteral("Heute"));
    QCOMPARE(first.LINK, QStringLiteral("heise.de/mobil/h"));
    QCOMPARE(first.TYP, QStringLiteral("m"));
    QCOMPARE(first.GELESEN, QStringLiteral("0"));
    QCOMPARE(first.DATUM, today());
    // Index 3 is the row with id 3, the one with the NULL columns. Index 4 further down is id 1,
    // the one marked read.
    const ArchiveRow &nulls = rows.at(3);
    QCOMPARE(nulls.MELDUNG, QStringLiteral("Januar B"));
    QVERIFY(nulls.LINK.isEmpty());
    QVERIFY(nulls.TYP.isEmpty());
    QCOMPARE(nulls.DATUM, QStringLiteral("2024-01-05"));
    QCOMPARE(rows.at(4).GELESEN, QStringLiteral("1"));
    QCOMPARE(rows.at(4).LINK, QStringLiteral("heise.de/a"));
}

void TestArchiveStore::listAllStopsAtDamage()
{
    // Three years of headlines, then one page in the middle of the table overwritten.
    const int count = 3000;
    {
        // This store only creates the file with its table and closes again at the end of the
        // block.
        ArchiveStore maker;
        maker.setSettings(settingsFor(dbPath()));
        QVERIFY(maker.open());
    }
    {
        RawDb raw(dbPath());
        // One transaction around all inserts, since a commit for each of the 3000 would take far
        // longer.
        QVERIFY(raw.exec(QStringLiteral("BEGIN")));
        // The day offset i * 1095 / 3000 is an integer division: i = 1500 gives day 547, i = 3000
        // day 1095. It never falls as i grows, so newest first is the same as descending ids,
        // which the last check needs.
        for (int i = 1; i <= count; ++i) {
            QVERIFY(raw.exec(
                QStringLiteral(
                    "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values (?, ?, ?, '0', 'n', ?)"),
                {i,
                 QStringLiteral("Meldung %1 mit einem recht langen Titel, wie ihn die Redaktionen gern schreiben")
                     .arg(i),
                 QStringLiteral("www.heise.de/newsticker/meldung/%1.html").arg(i),
                 QDate(2022, 1, 1).addDays(i * 1095 / count).toString(Qt::ISODate)}));
        }
        QVERIFY(raw.exec(QStringLiteral("COMMIT")));
        // Moves the rows from the journal into the file itself. Otherwise a copy of the page in
        // the journal would be read instead, and the overwritten one would go unnoticed.
        QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    // The table page that holds the rows in the middle of the archive.
    qint64 page = 0;
    {
        RawDb raw(dbPath());
        // Sorting by path gives the leaves in the order of the tree, so the one at half the list
        // lies in the middle of the archive.
        const auto leaves = raw.rows(
            QStringLiteral("select pageno from dbstat where name = 'MELDUNGEN' and pagetype = 'leaf' order by path"));
        if (leaves.size() < 10)
            QSKIP("SQLite without the dbstat table");
        page = leaves.at(leaves.size() / 2).first().toLongLong();
    }
    // Opened before the damage is done, so that it is the listing that runs into it and not the
    // open.
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    {
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so page 3 begins at byte 8192. The 4096 here is taken as the
        // file's page size.
        QVERIFY(file.seek((page - 1) * 4096));
        QCOMPARE(file.write(QByteArray(4096, '\xA5')), qint64(4096));
    }
    int delivered = 0;
    QString last;
    QString error;
    const bool ok = store.listAll(
        [&](const ArchiveRow &row) {
            ++delivered;
            last = row.NEWSID;
        },
        &error);
    // The listing must report failure although rows were already handed to the callback. A caller
    // can't take delivered rows as a sign of a complete list.
    QVERIFY(!ok);
    QVERIFY2(!error.isEmpty(), "no error text");
    // The newest rows came through, in order, before the damage stopped the list.
    QVERIFY2(delivered > 0 && delivered < count, qPrintable(QString::number(delivered)));
    // Rows arrive as 3000, 2999 and so on, so after d rows the last id is 3000 - d + 1: 1400
    // delivered rows end at 1601. A skipped or repeated row would break this.
    QCOMPARE(last, QString::number(count - delivered + 1));
}

void TestArchiveStore::journalIsCheckpointedOnAWorker()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    // Set before open. A low limit of 16 pages makes 3000 headlines pass it by far.
    store.setCheckpointPages(16);
    QVERIFY(store.open());
    // Taken after the open, so creating the table doesn't count as growth. The file must then grow
    // by more than 16 * 4096 = 65536 bytes. The wait below builds a new QFileInfo at each try, as
    // one object would keep the old size.
    const qint64 before = QFileInfo(dbPath()).size();
    store.beginBatch();
    for (int i = 0; i < 3000; ++i)
        QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Meldung %1 über Speicher").arg(i),
                                      QStringLiteral("www.heise.de/%1").arg(i)));
    // The batch may end before the checkpoint has run, which is why the size is polled for up to
    // ten seconds and not read once.
    QVERIFY(store.endBatch().isEmpty());
    // The rows stand in the journal until a checkpoint copies them into the
    // file; the window's connection never runs one itself.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dbPath()).size() > before + 16 * 4096, 10000);
    // The count through a second connection shows that the checkpoint lost none of the rows.
    RawDb raw(dbPath());
    QCOMPARE(raw.rows(QStringLiteral("select count(*) from MELDUNGEN")).value(0).value(0).toInt(), 3000);
}

void TestArchiveStore::closingLeavesNoJournal_data()
{
    QTest::addColumn<int>("checkpointPages");
    QTest::addColumn<int>("headlines");
    QTest::addColumn<int>("starts");

    // So few rows that the limit is never reached during the run, which leaves the whole journal
    // to the close.
    QTest::newRow("a few headlines, far below a checkpoint") << ArchiveStore::CheckpointPages << 40 << 1;
    // With a limit of 16 pages the close may well come while a checkpoint is running. It must
    // still leave no journal behind.
    QTest::newRow("a checkpoint still under way at the close") << 16 << 3000 << 1;
    // Each start reads back what the one before left and writes on; the
    // journal must not grow from start to start.
    QTest::newRow("one refresh per start, five starts") << 64 << 1500 << 5;
}

void TestArchiveStore::closingLeavesNoJournal()
{
    QFETCH(int, checkpointPages);
    QFETCH(int, headlines);
    QFETCH(int, starts);
    // SQLite names the journal after the database file with "-wal" appended.
    const QString journal = dbPath() + QStringLiteral("-wal");
    // SQLite removes the journal when the last connection closes properly, so no raw connection
    // may be open in this loop. The number of the start is part of each title, as titles repeated
    // from an earlier start would be refused.
    for (int start = 0; start < starts; ++start) {
        {
            ArchiveStore store;
            store.setSettings(settingsFor(dbPath()));
            store.setCheckpointPages(checkpointPages);
            QVERIFY(store.open());
            store.beginBatch();
            for (int i = 0; i < headlines; ++i)
                QVERIFY(store.ArchiveHeadline(QLatin1Char('n'),
                                              QStringLiteral("Start %1, Meldung %2 über Speicher").arg(start).arg(i),
                                              QStringLiteral("www.heise.de/%1/%2").arg(start).arg(i)));
            QVERIFY(store.endBatch().isEmpty());
            // The journal is looked for only after the block, when the store has been closed and
            // destroyed as well.
            store.close();
        }
        // Once the store has gone, so has its journal.
        QVERIFY2(!QFileInfo::exists(journal), qPrintable(QStringLiteral("start %1: journal of %2 bytes left")
                                                             .arg(start + 1)
                                                             .arg(QFileInfo(journal).size())));
    }
    // Every headline is in the file itself.
    RawDb raw(dbPath());
    // For the last data row this is 1500 * 5 = 7500. With the journals gone, rows that had not
    // reached the file would be missing here.
    QCOMPARE(raw.value(QStringLiteral("select count(*) from MELDUNGEN")).toInt(), headlines * starts);
}

// Runs without a graphical interface but with an application object, whose events are processed
// while the checkpoint test waits.
QTEST_GUILESS_MAIN(TestArchiveStore)
#include "tst_archivestore.moc"
