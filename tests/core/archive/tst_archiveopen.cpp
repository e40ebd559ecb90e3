// Opening and closing the archive: schema, failures, locks and two
// programs on one file.
#include "archive/archivecause.h"
#include "archive/archivestore.h"
#include "archivetestdb.h"
#include "platform/inifile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

using namespace kivo;
using namespace archivetest;

// Runs an ArchiveStore against real SQLite files in a temporary folder and checks the outcome
// through separate raw connections. A test typically prepares the file, hands its path to the
// store with setSettings, opens it, archives a headline and then reads the file back with RawDb or
// storedRows. Functions ending in _data supply the rows for the test of the same name, and the
// folder is renewed for each row, so no row sees another's archive. Checks return from the test
// function when they fail, so shared state such as an environment variable, a folder flag or a
// running thread has to be put right before the first check that follows it.
class TestArchiveOpen : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void relativePathBelowHome();
    void schema_data();
    void schema();
    void openTwiceAndSignals();
    void openFailures_data();
    void openFailures();
    void damagedFileIsToldAndLeftAlone_data();
    void damagedFileIsToldAndLeftAlone();
    void tableDroppedWhileOpen();
    void writerHoldingTheLockIsAwaited();
    void twoStoresOnOneFile_data();
    void twoStoresOnOneFile();

private:
    // init does not make the data folder. schema and openFailures create it with mkpath before
    // they write there themselves.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("data/archiv.sqlite")); }
    QList<StoredRow> storedRows(const QString &path);

    // Held by pointer because one test object serves all rows, while the folder has to be replaced
    // for each of them.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every test function and again before every data row.
void TestArchiveOpen::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The store prints nothing: no Qt warning (such as a connection removed
    // while still in use) and so never the password either.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// Runs after a failed row as well. Destroying the QTemporaryDir deletes the archive together with
// its journal files; the stores and raw connections are locals of the tests and are gone by then.
void TestArchiveOpen::cleanup()
{
    m_dir.reset();
}

// Uses a connection of its own, so it sees only what the stores have committed. The order by
// NEWSID lets callers compare positions with ids, and a NULL link or letter comes back as an empty
// string.
QList<StoredRow> TestArchiveOpen::storedRows(const QString &path)
{
    RawDb raw(path);
    QList<StoredRow> result;
    for (const QVariantList &row :
         raw.rows(QStringLiteral("select NEWSID, MELDUNG, LINK, TYP from MELDUNGEN order by NEWSID")))
        result << StoredRow{row[0].toInt(), row[1].toString(), row[2].toString(), row[3].toString()};
    return result;
}

// The store gets no settings here, so its relative path has to be resolved below KIVOVORLIX_HOME.
// Neither heim nor its data folder exists beforehand, so a successful open also shows that both
// were created.
void TestArchiveOpen::relativePathBelowHome()
{
    const QString home = m_dir->filePath(QStringLiteral("heim"));
    qputenv("KIVOVORLIX_HOME", home.toLocal8Bit());
    ArchiveStore store; // default settings: data/KivoVorlix.sqlite
    QString error;
    const bool opened = store.open(&error);
    // Unset before the first check: a failing QVERIFY2 returns at once and would leave the
    // variable set for the remaining tests of this process.
    qunsetenv("KIVOVORLIX_HOME");
    QVERIFY2(opened, qPrintable(error));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Im Heimatordner"), QString()));
    QCOMPARE(storedRows(home + QStringLiteral("/data/KivoVorlix.sqlite")).size(), 1);
}

void TestArchiveOpen::schema_data()
{
    QTest::addColumn<QStringList>("before"); // statements run on the file before the first open
    QTest::addColumn<int>("keptRows");

    QTest::newRow("new file") << QStringList() << 0;
    // This file has user_version 0 and a table that already holds a row. Opening must add the
    // indexes around that row, not start afresh.
    QTest::newRow("unversioned table without indexes")
        << QStringList{QStringLiteral(
                           "CREATE TABLE MELDUNGEN (NEWSID INTEGER PRIMARY KEY, MELDUNG TEXT NOT NULL, LINK TEXT, "
                           "GELESEN TEXT NOT NULL DEFAULT '0', TYP TEXT, DATUM DATE)"),
                       QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, DATUM) values (7, 'Alt', '2020-01-01')")}
        << 1;
    // The version number alone proves nothing about the content, so open has to create the table
    // here although the file claims a version.
    QTest::newRow("version 1 without table") << QStringList{QStringLiteral("PRAGMA user_version = 1")} << 0;
}

void TestArchiveOpen::schema()
{
    QFETCH(QStringList, before);
    QFETCH(int, keptRows);

    if (!before.isEmpty()) {
        // SQLite creates a missing file but not a missing folder.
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
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 2);
    // WAL mode is recorded in the database file, which is why a connection that never asked for it
    // reports it too.
    QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(raw.value(QStringLiteral("select count(*) from MELDUNGEN")).toInt(), keptRows);

    // Columns: name, type, not null, default, primary key.
    QList<QVariantList> columns;
    for (const QVariantList &c : raw.rows(QStringLiteral("PRAGMA table_info(MELDUNGEN)")))
        columns << QVariantList{c[1].toString(), c[2].toString(), c[3].toInt(), c[4].toString(), c[5].toInt()};
    // table_info gives a default as SQL text, so the one for GELESEN includes its quotes. NEWSID
    // shows 0 for not null because INTEGER PRIMARY KEY does not set that flag by itself.
    QCOMPARE(columns,
             (QList<QVariantList>{{QStringLiteral("NEWSID"), QStringLiteral("INTEGER"), 0, QString(), 1},
                                  {QStringLiteral("MELDUNG"), QStringLiteral("TEXT"), 1, QString(), 0},
                                  {QStringLiteral("LINK"), QStringLiteral("TEXT"), 0, QString(), 0},
                                  {QStringLiteral("GELESEN"), QStringLiteral("TEXT"), 1, QStringLiteral("'0'"), 0},
                                  {QStringLiteral("TYP"), QStringLiteral("TEXT"), 0, QString(), 0},
                                  {QStringLiteral("DATUM"), QStringLiteral("DATE"), 0, QString(), 0}}));

    // Besides the primary key, one index on MELDUNG and one on (DATUM desc, NEWSID desc).
    QStringList indexes;
    // An INTEGER PRIMARY KEY is the rowid itself and has no entry in this list, so just the two
    // additional indexes are expected.
    for (const QVariantList &index : raw.rows(QStringLiteral("PRAGMA index_list(MELDUNGEN)"))) {
        QStringList keys;
        // index_xinfo is used because index_info does not tell the sort direction. Fields 2, 3 and
        // 5 are the column name, the descending flag and the key flag, so the date index is spelt
        // "DATUM desc,NEWSID desc".
        for (const QVariantList &key :
             raw.rows(QStringLiteral("PRAGMA index_xinfo(\"%1\")").arg(index[1].toString()))) {
            if (key[5].toInt() == 1) // key column, not the rowid appended to every index
                keys << key[2].toString() + (key[3].toInt() ? QStringLiteral(" desc") : QString());
        }
        indexes << keys.join(QLatin1Char(','));
    }
    // Sorted so that the comparison does not depend on the order in which SQLite lists the
    // indexes.
    indexes.sort();
    QCOMPARE(indexes, (QStringList{QStringLiteral("DATUM desc,NEWSID desc"), QStringLiteral("MELDUNG")}));

    // And the statements use them instead of reading the whole table.
    const QString byTitle = raw.plan(QStringLiteral("select count(MELDUNG) mCount from MELDUNGEN where MELDUNG = 'x'"));
    // The term "MELDUNG=?" appears only when SQLite seeks the title in the index. A scan through
    // the whole index would also mention INDEX, so that word alone is not enough.
    QVERIFY2(byTitle.contains(QStringLiteral("INDEX")) && byTitle.contains(QStringLiteral("MELDUNG=?")),
             qPrintable(byTitle));
    const QString state = raw.plan(QStringLiteral("select GELESEN, NEWSID from MELDUNGEN where MELDUNG = 'x'"));
    QVERIFY2(state.contains(QStringLiteral("INDEX")) && state.contains(QStringLiteral("MELDUNG=?")), qPrintable(state));
    // For the highest id SQLite can go straight to the end of the primary key, which the plan
    // calls SEARCH; SCAN would mean reading row after row.
    const QString maxId = raw.plan(QStringLiteral("select max (newsid) id from MELDUNGEN"));
    QVERIFY2(maxId.startsWith(QStringLiteral("SEARCH")), qPrintable(maxId));
    const QString mark = raw.plan(QStringLiteral("update MELDUNGEN set GELESEN = '1' where NEWSID = 3"));
    QVERIFY2(mark.contains(QStringLiteral("PRIMARY KEY")), qPrintable(mark));
    // TEMP B-TREE in a plan stands for a separate sorting step. Its absence shows that the index
    // delivers the rows in the requested order, which needs both columns descending.
    const QString list = raw.plan(QStringLiteral("select DATUM, MELDUNG, GELESEN, LINK, TYP, NEWSID from MELDUNGEN "
                                                 "order by DATUM desc, NEWSID desc"));
    QVERIFY2(list.contains(QStringLiteral("USING INDEX")) && !list.contains(QStringLiteral("TEMP B-TREE")),
             qPrintable(list));

    // A later open finds the schema in place and keeps the rows.
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Bleibt"), QString()));
    store.close();
    QVERIFY(store.open());
    QCOMPARE(raw.value(QStringLiteral("select count(*) from MELDUNGEN")).toInt(), keptRows + 1);
}

void TestArchiveOpen::openTwiceAndSignals()
{
    ArchiveStore store;
    // One list for all three signals, because separate spies would count them but not show that
    // Disconnect comes before AfterDisconnect.
    QStringList events;
    connect(&store, &ArchiveStore::AfterConnect, this, [&events] { events << QStringLiteral("AfterConnect"); });
    connect(&store, &ArchiveStore::Disconnect, this, [&events] { events << QStringLiteral("Disconnect"); });
    connect(&store, &ArchiveStore::AfterDisconnect, this, [&events] { events << QStringLiteral("AfterDisconnect"); });

    // Before the first open the calls must fail cleanly, and readState must give a reason in its
    // error text.
    QVERIFY(!store.isOpen());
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
    store.setSettings(settingsFor(second));
    QVERIFY(store.open());
    QCOMPARE(events, QStringList{QStringLiteral("AfterConnect")});
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Im ersten Archiv"), QString()));
    QVERIFY(!QFile::exists(second));
    QCOMPARE(storedRows(dbPath()).size(), 1);

    store.close();
    QVERIFY(!store.isOpen());
    QCOMPARE(events, (QStringList{QStringLiteral("AfterConnect"), QStringLiteral("Disconnect"),
                                  QStringLiteral("AfterDisconnect")}));
    // Closing a closed store must emit nothing, so the count stays at the three events seen so
    // far.
    store.close();
    QCOMPARE(events.size(), 3);
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Nach dem Schließen"), QString()));
    // The text from the failed readState is still in here and would satisfy the check below
    // without markRead having written one.
    error.clear();
    QVERIFY(!store.markRead(1, &error));
    QVERIFY(!error.isEmpty());

    // This open takes up the settings for the second file that were handed over while the first
    // was open. The headline must land there and leave the first archive at its one row.
    QVERIFY(store.open());
    QCOMPARE(events.size(), 4);
    QCOMPARE(events.last(), QStringLiteral("AfterConnect"));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Im zweiten Archiv"), QString()));
    QCOMPARE(storedRows(second).size(), 1);
    QCOMPARE(storedRows(dbPath()).size(), 1);
}

void TestArchiveOpen::openFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // part of the error text

    QTest::newRow("missing driver") << QStringLiteral("driver") << QStringLiteral("QNOSUCHDRIVER");
    QTest::newRow("file is no database") << QStringLiteral("garbage") << QStringLiteral("not a database");
    QTest::newRow("immutable folder") << QStringLiteral("immutable") << QStringLiteral("unable to open");
    QTest::newRow("folder below an immutable folder") << QStringLiteral("immutable-parent") << QStringLiteral("Ordner");
    QTest::newRow("archive of a newer version") << QStringLiteral("newer") << QStringLiteral("neueren Programmversion");
}

// Each kind prepares one obstacle, and the first half checks that open fails with a fitting text,
// no signals and an untouched file. The second half removes the obstacle and opens the same store
// object again, which would fail if the first attempt had left a half-open connection behind.
void TestArchiveOpen::openFailures()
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
        // The fixed seed produces the same bytes on every run, so a failure can be repeated.
        QRandomGenerator random(4711);
        for (int i = 0; i < 8192; ++i)
            garbage.append(char(random.bounded(256)));
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    } else if (kind == QLatin1String("immutable") || kind == QLatin1String("immutable-parent")) {
        if (kind == QLatin1String("immutable-parent"))
            settings.dataSource = folder + QStringLiteral("/neu/archiv.sqlite");
        // Setting the flag needs rights and a file system that not every machine offers, so the
        // row is skipped there and not failed.
        if (!setImmutable(folder, true))
            QSKIP("chattr +i is not available here");
    } else if (kind == QLatin1String("newer")) {
        RawDb raw(dbPath());
        // One above the version 2 that schema expects. The extra table makes the file a real
        // database with exactly one schema entry, which is counted after the failed open.
        QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 3")));
        QVERIFY(raw.exec(QStringLiteral("create table ZUKUNFT (x)")));
    }

    ArchiveStore store;
    QSignalSpy connected(&store, &ArchiveStore::AfterConnect);
    QSignalSpy disconnected(&store, &ArchiveStore::Disconnect);
    store.setSettings(settings);
    QString error;
    const bool opened = store.open(&error);
    // Cleared before any check, since a failing one returns from here and cleanup could not delete
    // a folder that is still immutable.
    if (kind.startsWith(QLatin1String("immutable")))
        setImmutable(folder, false);

    QVERIFY(!opened);
    QVERIFY(!store.isOpen());
    QVERIFY2(error.contains(expected), qPrintable(error));
    QVERIFY(!error.contains(Password));
    QCOMPARE(connected.count(), 0);
    // A connection that never came about must not be reported as ended either.
    QCOMPARE(disconnected.count(), 0);
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Titel"), QString()));

    // The file is left as it was.
    if (kind == QLatin1String("garbage")) {
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    } else if (kind == QLatin1String("newer")) {
        RawDb raw(dbPath());
        QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 3);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        // Only ZUKUNFT may be there: a higher count would mean that open had added its own table
        // or indexes. The journal mode above shows in the same way that it did not switch the file
        // to WAL.
        QCOMPARE(raw.value(QStringLiteral("select count(*) from sqlite_master")).toInt(), 1);
    } else if (kind.startsWith(QLatin1String("immutable"))) {
        // Hidden files are included so that no leftover of any name goes unnoticed, such as an
        // empty database, a journal or the new subfolder.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Once the cause is gone the same store opens (its failed connection left nothing behind).
    if (kind == QLatin1String("driver"))
        settings.driver = QStringLiteral("QSQLITE");
    else if (kind == QLatin1String("garbage"))
        QVERIFY(QFile::remove(dbPath()));
    else if (kind == QLatin1String("newer"))
        QVERIFY(RawDb(dbPath()).exec(QStringLiteral("PRAGMA user_version = 0")));
    // The immutable rows need no branch above because their flag is already cleared. The newer
    // file passes with its version set back to 0, although the foreign table is still in it.
    store.setSettings(settings);
    QVERIFY2(store.open(&error), qPrintable(error));
    QCOMPARE(connected.count(), 1);
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Titel"), QString()));
}

void TestArchiveOpen::damagedFileIsToldAndLeftAlone_data()
{
    // Empty for an intact file, "cut" or "journal" for the special cases, otherwise the name of
    // the table or index in which a page is overwritten. The intact row guards against a check
    // that rejects every archive.
    QTest::addColumn<QString>("damage");
    QTest::newRow("sound archive") << QString();
    QTest::newRow("table page in the middle overwritten") << QStringLiteral("MELDUNGEN");
    QTest::newRow("title index page in the middle overwritten") << QStringLiteral("MELDUNGEN_MELDUNG");
    QTest::newRow("page overwritten, newer headlines in the journal") << QStringLiteral("journal");
    QTest::newRow("cut off in the middle") << QStringLiteral("cut");
}

void TestArchiveOpen::damagedFileIsToldAndLeftAlone()
{
    QFETCH(QString, damage);
    // Enough rows to spread table and index over many pages, so that the damaged one lies in the
    // middle, where a look at the first or last entry does not meet it.
    const int count = 3000;
    QVERIFY(fillArchive(dbPath(), count));
    const QString journal = dbPath() + QStringLiteral("-wal");
    // Holds a read transaction from before the newer headlines: no
    // checkpoint copies them into the file, and the journal stays.
    std::unique_ptr<RawDb> reader;
    if (damage == QLatin1String("cut")) {
        QFile file(dbPath());
        QVERIFY(file.resize(file.size() / 2));
    } else if (!damage.isEmpty()) {
        const qint64 page = middleLeafPage(dbPath(),
                                           damage == QLatin1String("journal") ? QStringLiteral("MELDUNGEN") : damage);
        if (page == 0)
            QSKIP("SQLite without the dbstat table");
        if (damage == QLatin1String("journal")) {
            // Another program reading keeps the store's journal from being
            // copied back.
            reader = std::make_unique<RawDb>(dbPath());
            QVERIFY(reader->exec(QStringLiteral("BEGIN")));
            // BEGIN alone takes no snapshot in SQLite; the read transaction starts with this first
            // select. Without it the reader would not hold back the journal.
            QCOMPARE(reader->value(QStringLiteral("select count(*) from MELDUNGEN")).toInt(), count);
            ArchiveStore writer;
            writer.setSettings(settingsFor(dbPath()));
            QVERIFY(writer.open());
            for (int i = 1; i <= 20; ++i)
                QVERIFY(writer.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Nachtrag %1").arg(i), QString()));
            writer.close();
            // Lets work still running in Qt's global thread pool finish, so that it cannot change
            // the files after their bytes are recorded below.
            QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
            QVERIFY(QFileInfo(journal).size() > 0);
        }
        QVERIFY(overwritePage(dbPath(), page));
    }
    // Taken after the damage and before the open, as the reference for the comparison at the end.
    const QByteArray fileBefore = fileBytes(dbPath());
    const bool hadJournal = QFileInfo::exists(journal);
    const QByteArray journalBefore = fileBytes(journal);

    ArchiveStore store;
    QSignalSpy connected(&store, &ArchiveStore::AfterConnect);
    store.setSettings(settingsFor(dbPath()));
    QString error;
    const bool opened = store.open(&error);

    if (damage.isEmpty()) {
        QVERIFY2(opened, qPrintable(error));
        QVERIFY(store.isOpen());
        int listed = 0;
        QVERIFY(store.listAll([&listed](const ArchiveRow &) { ++listed; }, &error));
        QCOMPARE(listed, count);
        QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Neu"), QString()));
        return;
    }
    QVERIFY2(!opened, "the damaged archive was opened");
    QVERIFY(!store.isOpen());
    QCOMPARE(connected.count(), 0);
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Neu"), QString()));
    // The file is named and said to be damaged; SQLite's own finding follows.
    const QString damaged = QStringLiteral("Die Archivdatei „%1“ ist beschädigt. ")
                                .arg(QDir::toNativeSeparators(dbPath()));
    QVERIFY2(error.startsWith(damaged) && error.size() > damaged.size(), qPrintable(error));
    QVERIFY(!error.contains(Password));
    // The start message names the cause once and gives SQLite's words as the details.
    const QString finding = error.mid(damaged.size());
    const QString shown = archiveOpenFailureText(QStringLiteral("QSQLITE"), dbPath(), error);
    QCOMPARE(shown.count(damaged.trimmed()), 1);
    QVERIFY2(shown.endsWith(QStringLiteral("\n\nMeldung der Datenbank: ") + finding), qPrintable(shown));

    // Nothing was written: neither the file nor its journal.
    store.close();
    QVERIFY(fileBytes(dbPath()) == fileBefore);
    // If there was no journal before, an empty one is accepted, as it holds no written pages.
    if (hadJournal)
        QVERIFY(fileBytes(journal) == journalBefore);
    else
        QVERIFY(fileBytes(journal).isEmpty());
}

void TestArchiveOpen::tableDroppedWhileOpen()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Vorher"), QString()));
    // The table goes away over another connection while the store stays open, so its next
    // statements meet a missing table.
    QVERIFY(RawDb(dbPath()).exec(QStringLiteral("drop table MELDUNGEN")));

    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Nachher"), QString()));
    QVERIFY(store.isOpen());

    ArchiveStore::ReadState state;
    QString error;
    QVERIFY(!store.readState(QStringLiteral("Vorher"), &state, &error));
    QVERIFY2(error.contains(QStringLiteral("MELDUNGEN")), qPrintable(error));
    QVERIFY(!error.contains(Password));
    // Cleared before each further call, because the previous message also names MELDUNGEN and
    // would let the next check pass by itself.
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
    QVERIFY(other.exec(QStringLiteral("create table LEBT (x)")));

    // The next open builds the table again.
    store.close();
    // Dropping the table leaves user_version as it was, so open must look for the table and not
    // rely on the number. The one row afterwards is the new headline; the earlier one went with
    // the old table.
    QVERIFY(store.open(&error));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Nachher"), QString()));
    QCOMPARE(storedRows(dbPath()).size(), 1);
}

void TestArchiveOpen::writerHoldingTheLockIsAwaited()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());

    // Another program writes for a moment while this one archives.
    std::atomic<bool> locked{false};
    std::atomic<bool> lockOk{false};
    std::thread writer([&] {
        RawDb raw(dbPath());
        // BEGIN IMMEDIATE takes the write lock at once, not only with the first insert.
        lockOk = raw.exec(QStringLiteral("BEGIN IMMEDIATE"))
                 && raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG) values (1, 'Vom anderen')"));
        // Set even if locking failed, otherwise the loop waiting for it would never end; lockOk
        // reports the failure after the join.
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        raw.exec(QStringLiteral("COMMIT"));
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool stored = store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Eigene"), QString());
    // Joined before the checks: a failing one returns, and destroying a std::thread that is still
    // joinable terminates the program.
    writer.join();
    QVERIFY(lockOk);
    QVERIFY(stored);
    const auto rows = storedRows(dbPath());
    QCOMPARE(rows.size(), 2);
    // Id 2 shows that the store chose its id after the other program's commit, with row 1 in view.
    QCOMPARE(rows[1].id, 2);
    QCOMPARE(rows[1].title, QStringLiteral("Eigene"));
}

void TestArchiveOpen::twoStoresOnOneFile_data()
{
    QTest::addColumn<int>("tickers"); // 0: two stores taking turns on this thread
    QTest::addColumn<int>("rounds");
    QTest::newRow("two stores taking turns") << 0 << 1;
    // A race shows only now and then, so the file is filled several times.
    QTest::newRow("two threads at once") << 2 << 4;
    QTest::newRow("four threads at once") << 4 << 2;
}

void TestArchiveOpen::twoStoresOnOneFile()
{
    QFETCH(int, tickers);
    QFETCH(int, rounds);

    // The tickers see the same feeds: every title is offered by each of them.
    const int count = 400;
    QStringList titles;
    // The apostrophes matter: a repeated title is recognised only if looking up and inserting
    // spell them alike.
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("Meldung Nummer %1 über 'alle' Ticker").arg(i);

    for (int round = 0; round < rounds; ++round) {
        // A file of its own for each round, so the ids start at 1 again.
        const QString path = m_dir->filePath(QStringLiteral("data/runde%1.sqlite").arg(round));
        int inserted = 0;
        if (tickers == 0) {
            ArchiveStore a, b;
            a.setSettings(settingsFor(path));
            b.setSettings(settingsFor(path));
            QVERIFY(a.open());
            QVERIFY(b.open());
            for (int i = 0; i < count; ++i) {
                // The roles swap with each title: b goes first for 0, a for 1, and so on. Each
                // store therefore keeps meeting titles and ids that the other has just written.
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
            std::atomic<int> ready{0};
            std::atomic<int> total{0};
            std::atomic<int> openFailures{0};
            const auto ticker = [&](QChar letter) {
                ArchiveStore store;
                store.setSettings(settingsFor(path));
                const bool opened = store.open();
                ++(opened ? ready : openFailures);
                // Holds all threads until each has opened or failed, so that they archive at the
                // same time. Failures count too, for example 3 ready and 1 failed make 4;
                // otherwise the others would wait forever.
                while (ready + openFailures < tickers)
                    std::this_thread::yield();
                if (!opened)
                    return;
                for (int i = 0; i < count; ++i) {
                    // A later refresh lists older titles again.
                    total += int(store.ArchiveHeadline(letter, titles[i], QString()));
                    // 7 and 400 share no factor, so this walks through every title once more in
                    // another order: title 7 for i = 1, still ahead of the loop, and title 6 for i
                    // = 58, long since offered. Four threads make 3200 calls, of which 400 may
                    // insert.
                    total += int(store.ArchiveHeadline(letter, titles[(i * 7) % count], QString()));
                }
            };
            std::vector<std::thread> threads;
            // Each thread gets its own letter from the four in the string, so a data row must not
            // ask for more than four tickers.
            for (int t = 0; t < tickers; ++t)
                threads.emplace_back(ticker, QLatin1Char("ngsp"[t]));
            for (std::thread &thread : threads)
                thread.join();
            QCOMPARE(openFailures.load(), 0);
            inserted = total;
        }

        // Summed over all stores, each title may be reported as inserted once. The rows are then
        // read back, since the return values alone would not reveal a duplicate or a lost row.
        QCOMPARE(inserted, count);
        const QList<StoredRow> rows = storedRows(path);
        QCOMPARE(rows.size(), count);
        std::set<QString> seen;
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].id, i + 1); // distinct ids without gaps
            QVERIFY2(seen.insert(rows[i].title).second, qPrintable(rows[i].title));
        }
    }
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestArchiveOpen)
#include "tst_archiveopen.moc"
