// The archive on a real PostgreSQL server (started by the test on loopback),
// through the same ArchiveStore and ArchiveReader the ticker uses with its
// file: the same rules for titles, ids and read marks.

#include "archive/archivecause.h"
#include "archive/archivereader.h"
#include "archive/archiveserver.h"
#include "archive/archivestore.h"
#include "archive/searchterms.h"
#include "archiveserverrig.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTextStream>
#include <QTest>

#include <memory>

using namespace kivo;
using namespace serverrig;

// All tests share one PostgreSQL server, kept in m_rig, but each test function and each data row
// starts on a database of its own. The store under test writes; RawServer reads and changes the
// same database from the side, so what it sees is what the store has really put there.
class TestArchiveServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void serverAddress_data();
    void serverAddress();
    void archiving_data();
    void archiving();
    void batchStoresInOrderAcrossStatements();
    void readMarksAreShared();
    void readerGivesTheGridsOrder();
    void readerGivesALongOrderWhole();
    void schemaIsMadeOnceAndNewerRefused();
    void trigramSearchHasTheScansHits();
    void searchWithoutTheRightToIndex();

private:
    ServerRig m_rig;
};

void TestArchiveServer::initTestCase()
{
    // A rig that cannot start for a stated reason skips the whole class, as QSKIP in
    // initTestCase() does; without such a reason it is a failure, and no test function runs.
    if (!m_rig.start()) {
        if (!m_rig.skipReason().isEmpty())
            QSKIP(qPrintable(m_rig.skipReason()));
        QFAIL(qPrintable(m_rig.error()));
    }
}

void TestArchiveServer::init()
{
    QVERIFY2(m_rig.freshDatabase(), qPrintable(m_rig.error()));
}

void TestArchiveServer::cleanupTestCase()
{
    m_rig.stopAll();
}

void TestArchiveServer::serverAddress_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("valid");
    // The form is user@host:port/database, with the password and the options left out. The refused
    // rows have fillers in this column and the two after it, which serverAddress() returns too
    // early to read.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("timeout");

    // No connect_timeout in the address means 5; the given port 6543 is kept.
    QTest::newRow("full") << QStringLiteral("postgresql://kivo@db.example:6543/kivovorlix?sslmode=require") << true
                          << QStringLiteral("kivo@db.example:6543/kivovorlix") << QString() << 5;
    QTest::newRow("default port, own timeout")
        << QStringLiteral("postgres://kivo@127.0.0.1/archiv?connect_timeout=2") << true
        << QStringLiteral("kivo@127.0.0.1:5432/archiv") << QString() << 2;
    // %40 and %3B decode to @ and a semicolon. The first has to be encoded, as a bare @ ends the
    // user part. The brackets of the IPv6 host stay in the shown form.
    QTest::newRow("password in the URI, encoded")
        << QStringLiteral("postgresql://kivo:g%40heim%3B1@[::1]:5432/archiv") << true
        << QStringLiteral("kivo@[::1]:5432/archiv") << QStringLiteral("g@heim;1") << 5;
    QTest::newRow("no database") << QStringLiteral("postgresql://kivo@host:5432/") << false << QString() << QString()
                                 << 0;
    QTest::newRow("not a URI") << QStringLiteral("data/KivoVorlix.sqlite") << false << QString() << QString() << 0;
    // The host may come from the address part alone; a second one among the options makes the
    // whole address invalid.
    QTest::newRow("host given twice") << QStringLiteral("postgresql://kivo@a:1/b?host=evil") << false << QString()
                                      << QString() << 0;
    // Decoded, the value reads x;host=evil. Qt's connect options are separated by semicolons, so
    // such a value would turn into two options.
    QTest::newRow("option with a semicolon")
        << QStringLiteral("postgresql://kivo@a:1/b?application_name=x%3Bhost%3Devil") << false << QString() << QString()
        << 0;
    QTest::newRow("timeout not a number")
        << QStringLiteral("postgresql://kivo@a:1/b?connect_timeout=bald") << false << QString() << QString() << 0;
}

void TestArchiveServer::serverAddress()
{
    QFETCH(QString, uri);
    QFETCH(bool, valid);
    QFETCH(QString, shown);
    QFETCH(QString, password);
    QFETCH(int, timeout);
    ArchiveServer server;
    QString error;
    QCOMPARE(ArchiveServer::parse(uri, &server, &error), valid);
    if (!valid) {
        QVERIFY(error.contains(QStringLiteral("Data Source")));
        return;
    }
    QCOMPARE(server.shown(), shown);
    QCOMPARE(server.password, password);
    QCOMPARE(server.connectTimeout(), timeout);
}

void TestArchiveServer::archiving_data()
{
    struct Call
    {
        QChar letter;
        QString title, link;
    };
    QTest::addColumn<QStringList>("before");
    // titles, links, letters and inserted run in parallel: entry i of each belongs to call i, with
    // letters holding one character per call.
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QList<bool>>("inserted");
    QTest::addColumn<QStringList>("stored"); // "id|title|link|letter"

    QTest::newRow("first id is 1, later ids follow on")
        << QStringList() << QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")}
        << QStringList{QStringLiteral("heise.de/1"), QStringLiteral("golem.de/2"), QString()} << QStringLiteral("ngs")
        << QList<bool>{true, true, true}
        << QStringList{QStringLiteral("1|Eins|heise.de/1|n"), QStringLiteral("2|Zwei|golem.de/2|g"),
                       QStringLiteral("3|Drei||s")};
    // Calls 3 and 4 repeat the title of call 1, once with another link and letter and once with
    // the same. Neither adds or changes a row, so heise.de/alt and n from call 1 remain.
    QTest::newRow("re-published title keeps its first link and letter")
        << QStringList()
        << QStringList{QStringLiteral("Alt"), QStringLiteral("Anderes"), QStringLiteral("Alt"), QStringLiteral("Alt")}
        << QStringList{QStringLiteral("heise.de/alt"), QStringLiteral("golem.de/x"), QStringLiteral("pcwelt.de/neu"),
                       QStringLiteral("heise.de/alt")}
        << QStringLiteral("ngpn") << QList<bool>{true, true, false, false}
        << QStringList{QStringLiteral("1|Alt|heise.de/alt|n"), QStringLiteral("2|Anderes|golem.de/x|g")};
    // The replacement is made on the title only; the link keeps its plain apostrophes. Because
    // titles are compared in the replaced form, the second call, typed with ', and the third,
    // typed with ´, both hit row 1.
    QTest::newRow("apostrophes stored as acute accents and recognised")
        << QStringList()
        << QStringList{QStringLiteral("Apple's 'iPhone' kommt"), QStringLiteral("Apple's 'iPhone' kommt"),
                       QStringLiteral("Apple´s ´iPhone´ kommt")}
        << QStringList{QStringLiteral("heise.de/'q'"), QStringLiteral("golem.de/1"), QStringLiteral("golem.de/2")}
        << QStringLiteral("ngg") << QList<bool>{true, false, false}
        << QStringList{QStringLiteral("1|Apple´s ´iPhone´ kommt|heise.de/'q'|n")};
    // Only the apostrophe after x changes. The question marks, the percent sign, the backslash and
    // the quotes come back as they went in, so none was taken for a placeholder or an escape.
    QTest::newRow("title with SQL and JSON characters is only data")
        << QStringList()
        << QStringList{QStringLiteral("x'); drop table MELDUNGEN; --"),
                       QStringLiteral("100% ? ; \"Zitat\" \\ {\"t\":1}")}
        << QStringList{QStringLiteral("a\"b"), QStringLiteral("?")} << QStringLiteral("nn") << QList<bool>{true, true}
        << QStringList{QStringLiteral("1|x´); drop table MELDUNGEN; --|a\"b|n"),
                       QStringLiteral("2|100% ? ; \"Zitat\" \\ {\"t\":1}|?|n")};
    // Row 41 is put in by hand, so the next id is 42; counting rows would have given 2. The
    // hand-made row has no link and no letter, and the nulls show as empty fields.
    QTest::newRow("new id follows the highest id, not the count")
        << QStringList{QStringLiteral(
               "insert into MELDUNGEN (NEWSID, MELDUNG, GELESEN, DATUM) values (41, 'Vorhanden', '1', '2024-02-03')")}
        << QStringList{QStringLiteral("Neu"), QStringLiteral("Vorhanden")}
        << QStringList{QStringLiteral("heise.de/n"), QStringLiteral("golem.de/v")} << QStringLiteral("ng")
        << QList<bool>{true, false}
        << QStringList{QStringLiteral("41|Vorhanden||"), QStringLiteral("42|Neu|heise.de/n|n")};
    // An index on the text itself would refuse this title.
    const QString longTitle = QString(1000, QChar(0x65B0));
    // The title takes 3000 bytes in UTF-8. The second call brings another link, so it is the title
    // alone that identifies the row, at this length too.
    QTest::newRow("a thousand Chinese characters")
        << QStringList() << QStringList{longTitle, longTitle} << QStringList{QStringLiteral("x"), QStringLiteral("y")}
        << QStringLiteral("nn") << QList<bool>{true, false} << QStringList{QStringLiteral("1|%1|x|n").arg(longTitle)};
}

void TestArchiveServer::archiving()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, links);
    QFETCH(QString, letters);
    QFETCH(QList<bool>, inserted);
    QFETCH(QStringList, stored);

    ArchiveStore store;
    store.setSettings(m_rig.settings());
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    RawServer raw(m_rig.server(), m_rig.database());
    QVERIFY(raw.isOpen());
    for (const QString &sql : before)
        QVERIFY(raw.exec(sql));
    for (int i = 0; i < titles.size(); ++i)
        QCOMPARE(store.ArchiveHeadline(letters.at(i), titles.at(i), links.at(i)), inserted.at(i));

    QStringList found;
    // The three texts go through one arg() call, which fills its places in a single pass, so a
    // percent sign and digit inside a title would not be taken for a place.
    for (const StoredRow &row : raw.stored())
        found << QStringLiteral("%1|%2|%3|%4").arg(row.id).arg(row.title, row.link, row.letter);
    QCOMPARE(found, stored);
    // New rows are unread and dated today.
    const auto fresh = raw.rows(
        QStringLiteral("select GELESEN, to_char(DATUM, 'YYYY-MM-DD') from MELDUNGEN where NEWSID <> 41"));
    // Id 41 exists only where the row was put in by hand; leaving it out makes the count stored
    // minus before, 2 - 1 = 1 in that case.
    QCOMPARE(fresh.size(), stored.size() - int(before.size()));
    for (const QVariantList &row : fresh) {
        QCOMPARE(row[0].toString(), QStringLiteral("0"));
        QCOMPARE(row[1].toString(), ServerRig::today());
    }
}

void TestArchiveServer::batchStoresInOrderAcrossStatements()
{
    ArchiveStore store;
    store.setSettings(m_rig.settings());
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    RawServer raw(m_rig.server(), m_rig.database());

    // 1,300 headlines, every tenth one a repeat of an earlier title: more
    // than one statement's worth.
    store.beginBatch();
    QStringList expected;
    // Every i ending in 9 repeats the title of i - 5: 9 gives Meldung 4 again, 1299 gives Meldung
    // 1294. That is 130 repeats, leaving 1170 different titles in order of first appearance.
    for (int i = 0; i < 1300; ++i) {
        const QString title = i % 10 == 9 ? QStringLiteral("Meldung %1").arg(i - 5)
                                          : QStringLiteral("Meldung %1").arg(i);
        if (!expected.contains(title))
            expected << title;
        store.ArchiveHeadline(QLatin1Char('g'), title, QStringLiteral("golem.de/%1").arg(i));
    }
    QCOMPARE(store.endBatch(), QString());
    const QList<StoredRow> rows = raw.stored();
    QCOMPARE(rows.size(), expected.size());
    // Ids have to run from 1 without a gap: Meldung 8 is id 9, the repeat at i = 9 takes none, and
    // Meldung 10 is id 10. A plain sequence would lose a number at each refused insert.
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].id, i + 1);
        QCOMPARE(rows[i].title, expected[i]);
    }
    // The first link of a title wins, also inside one statement.
    QCOMPARE(raw.rows(QStringLiteral("select LINK from MELDUNGEN where MELDUNG = 'Meldung 4'")),
             (QList<QVariantList>{{QStringLiteral("golem.de/4")}}));

    // A batch cut short by closing stores nothing of what it had not stored yet.
    store.beginBatch();
    // This headline is still waiting in the batch when close() comes. The endBatch() after it
    // meets a closed store, and the next headline then has to be stored singly again.
    store.ArchiveHeadline(QLatin1Char('p'), QStringLiteral("Verworfen"), QStringLiteral("pcwelt.de/5"));
    store.close();
    store.endBatch();
    QVERIFY(store.open(&error));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('c'), QStringLiteral("Danach"), QStringLiteral("computerbase.de/6")));
    QCOMPARE(raw.rows(QStringLiteral("select NEWSID from MELDUNGEN where MELDUNG = 'Danach'")),
             (QList<QVariantList>{{expected.size() + 1}}));
    QCOMPARE(raw.rows(QStringLiteral("select count(*) from MELDUNGEN where MELDUNG = 'Verworfen'")),
             (QList<QVariantList>{{0}}));
}

void TestArchiveServer::readMarksAreShared()
{
    ArchiveStore home;
    ArchiveStore work;
    home.setSettings(m_rig.settings());
    work.setSettings(m_rig.settings());
    QString error;
    QVERIFY2(home.open(&error), qPrintable(error));
    QVERIFY2(work.open(&error), qPrintable(error));
    const QString quoted = QStringLiteral("Microsoft's 'Patchday' im Mai");
    QVERIFY(home.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Erste Meldung"), QStringLiteral("heise.de/1")));
    QVERIFY(home.ArchiveHeadline(QLatin1Char('s'), quoted, QStringLiteral("heise.de/2")));
    // The other desktop stores the same title no second time.
    QVERIFY(!work.ArchiveHeadline(QLatin1Char('s'), quoted, QStringLiteral("heise.de/2")));

    ArchiveStore::ReadState state;
    // Looked up with the plain apostrophes, though the row holds acute accents, so readState() has
    // to make the same replacement as ArchiveHeadline().
    QVERIFY(work.readState(quoted, &state, &error));
    QVERIFY(state.found);
    QCOMPARE(state.NEWSID, 2);
    QCOMPARE(state.GELESEN, 0);
    QVERIFY2(work.markRead(state.NEWSID, &error), qPrintable(error));

    // Read at work, read at home.
    state = {};
    QVERIFY(home.readState(quoted, &state, &error));
    QCOMPARE(state.GELESEN, 1);
    QList<ArchiveRow> rows;
    QVERIFY(home.listAll([&rows](const ArchiveRow &row) { rows << row; }, &error));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].NEWSID, QStringLiteral("2"));
    QCOMPARE(rows[0].GELESEN, QStringLiteral("1"));
    QCOMPARE(rows[1].GELESEN, QStringLiteral("0"));
    // Set to true beforehand so that the check shows readState() writing it. A title that is not
    // there is no error: the call still returns true.
    state.found = true;
    QVERIFY(home.readState(QStringLiteral("Gibt es nicht"), &state, &error));
    QVERIFY(!state.found);
}

void TestArchiveServer::readerGivesTheGridsOrder()
{
    ArchiveStore store;
    store.setSettings(m_rig.settings());
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    RawServer raw(m_rig.server(), m_rig.database());
    const QString insert = QStringLiteral(
        "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values (?, ?, ?, ?, ?, cast(? as date))");
    QVERIFY(raw.exec(insert, {1, QStringLiteral("Januar A"), QStringLiteral("heise.de/a"), QStringLiteral("1"),
                              QStringLiteral("n"), QStringLiteral("2024-01-05")}));
    QVERIFY(raw.exec(insert, {2, QStringLiteral("Übersicht März"), QStringLiteral("golem.de/m"), QStringLiteral("0"),
                              QStringLiteral("g"), QStringLiteral("2025-03-01")}));
    QVERIFY(
        raw.exec(insert, {3, QStringLiteral("Januar B"), QVariant(QMetaType::fromType<QString>()), QStringLiteral("0"),
                          QVariant(QMetaType::fromType<QString>()), QStringLiteral("2024-01-05")}));
    QVERIFY(raw.exec(insert, {4, QStringLiteral("Silvester übersicht"), QStringLiteral("x"), QStringLiteral("0"),
                              QStringLiteral("p"), QStringLiteral("2023-12-31")}));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('m'), QStringLiteral("Heute"), QStringLiteral("heise.de/mobil/h")));

    ArchiveReader reader;
    QVERIFY2(reader.open(m_rig.settings(), &error), qPrintable(error));
    QList<qint64> order;
    QVERIFY2(reader.readOrder([&order](qint64 id) { order << id; }, nullptr, &error), qPrintable(error));
    // Latest date first, then the higher id: 5 is today, 2 is March 2025, 3 and 1 share
    // 2024-01-05, and 4 is from 2023. Id 5 comes from the store, which counts on from the highest
    // id put in by hand.
    QCOMPARE(order, (QList<qint64>{5, 2, 3, 1, 4}));

    struct Sink : ArchiveStore::RowSink
    {
        QStringList rows;
        void row(const ArchiveStore::RawRow &row) override
        {
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(row.NEWSID)
                        .arg(QString::fromUtf8(row.DATUM), QString::fromUtf8(row.MELDUNG),
                             QString::fromUtf8(row.GELESEN), QString::fromUtf8(row.LINK), QString::fromUtf8(row.TYP));
        }
    };
    Sink all;
    QVERIFY(reader.readAll(all, nullptr, &error));
    QCOMPARE(all.rows.size(), 5);
    QCOMPARE(all.rows[0], QStringLiteral("5|%1|Heute|0|heise.de/mobil/h|m").arg(ServerRig::today()));
    QCOMPARE(all.rows[2], QStringLiteral("3|2024-01-05|Januar B|0||"));
    Sink some;
    QVERIFY(reader.readRows({4, 99, 1}, some, &error));
    QCOMPARE(some.rows, (QStringList{QStringLiteral("4|2023-12-31|Silvester übersicht|0|x|p"),
                                     QStringLiteral("1|2024-01-05|Januar A|1|heise.de/a|n")}));

    // These terms go in without ParseSearchTerms(), already in lower case. Übersicht in row 2 is
    // found through folding. With two terms both have to occur: Januar A has no b, so only row 3
    // is left.
    QList<qint64> hits;
    QVERIFY(reader.findTitles(
        {QStringLiteral("übersicht")}, [&hits](qint64 id) { hits << id; }, nullptr, &error));
    QCOMPARE(hits, (QList<qint64>{2, 4}));
    hits.clear();
    QVERIFY(reader.findTitles(
        {QStringLiteral("januar"), QStringLiteral("b")}, [&hits](qint64 id) { hits << id; }, nullptr, &error));
    QCOMPARE(hits, (QList<qint64>{3}));
}

void TestArchiveServer::readerGivesALongOrderWhole()
{
    ArchiveStore store;
    store.setSettings(m_rig.settings());
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    RawServer raw(m_rig.server(), m_rig.database());
    // More rows than the first screen's part, dates going back and forth, some without one.
    QVERIFY(
        raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, GELESEN, DATUM) "
                                "select i, 'Meldung ' || i, '0', case when i % 97 = 0 then null "
                                "else date '2020-01-01' + (i * 7919) % 1500 end from generate_series(1, 5003) as i")));
    // PostgreSQL puts nulls first when sorting downwards, unlike SQLite, so the 51 rows without a
    // date (the multiples of 97 up to 4947) lead the order. 7919 leaves 419 modulo 1500, which has
    // no factor in common with 1500, so the day offsets run through all 1500 values before one
    // repeats.
    QList<qint64> expected;
    for (const QVariantList &row :
         raw.rows(QStringLiteral("select NEWSID from MELDUNGEN order by DATUM desc, NEWSID desc")))
        expected << row[0].toLongLong();
    QCOMPARE(expected.size(), 5003);

    ArchiveReader reader;
    QVERIFY2(reader.open(m_rig.settings(), &error), qPrintable(error));
    QList<qint64> order;
    QVERIFY2(reader.readOrder([&order](qint64 id) { order << id; }, nullptr, &error), qPrintable(error));
    QCOMPARE(order, expected);
    QList<qint64> all;
    QVERIFY(reader.findTitles(
        {}, [&all](qint64 id) { all << id; }, nullptr, &error));
    QCOMPARE(all, expected);

    // Cancelled: it stops early and still succeeds.
    std::atomic<bool> cancelled{false};
    int seen = 0;
    // The assignment sets the flag on the tenth id and would clear it on the eleventh. So seen
    // stays at 10 only if the reader looks at the flag before the next id; a later look would find
    // it down and run on to 5003.
    QVERIFY(reader.readOrder([&](qint64) { cancelled = ++seen == 10; }, &cancelled, &error));
    QCOMPARE(seen, 10);
}

void TestArchiveServer::schemaIsMadeOnceAndNewerRefused()
{
    {
        // Both stores are open at the same time: the first makes the schema, the second finds it
        // and must add neither a second version row nor more indexes.
        ArchiveStore first;
        ArchiveStore second;
        first.setSettings(m_rig.settings());
        second.setSettings(m_rig.settings());
        QString error;
        QVERIFY2(first.open(&error), qPrintable(error));
        QVERIFY2(second.open(&error), qPrintable(error));
    }
    RawServer raw(m_rig.server(), m_rig.database());
    QCOMPARE(raw.rows(QStringLiteral("select VERSION from KIVOVORLIX_SCHEMA")), (QList<QVariantList>{{1}}));
    // The names are in lower case because PostgreSQL folds unquoted names. The three are the
    // primary key and those on title and date; the trigram index is left out of the count, as it
    // can turn up later than the rest.
    QCOMPARE(raw.rows(QStringLiteral("select count(*) from pg_indexes where tablename = 'meldungen' "
                                     "and indexname <> 'meldungen_meldung_trgm'")),
             (QList<QVariantList>{{3}}));

    QVERIFY(raw.exec(QStringLiteral("update KIVOVORLIX_SCHEMA set VERSION = 2")));
    ArchiveStore store;
    store.setSettings(m_rig.settings());
    // The spy is in place before open(), since AfterConnect must not be sent for an archive that
    // is refused after the connection was made.
    QSignalSpy connected(&store, &ArchiveStore::AfterConnect);
    QString error;
    QVERIFY(!store.open(&error));
    QVERIFY2(error.contains(QStringLiteral("neueren Programmversion (Schema 2)")), qPrintable(error));
    QVERIFY(error.contains(QStringLiteral("kivo@127.0.0.1:%1/%2").arg(m_rig.server().port()).arg(m_rig.database())));
    QVERIFY(!store.isOpen());
    QCOMPARE(connected.count(), 0);
}

QTEST_GUILESS_MAIN(TestArchiveServer)
namespace {

// Titles in which a search could go wrong (the server takes valid UTF-8 only).
const QStringList AwkwardTitles{
    QStringLiteral("Linux 6.1 erschienen"),
    QStringLiteral("LINUX-Kernel: Patch für Ärger"),
    QStringLiteral("Kernel-Patchday bei Microsoft"),
    QStringLiteral("Ärger mit dem Äther"),
    QStringLiteral("ärgerlich: kleine Umlaute"),
    QStringLiteral("Übersicht: Tab\tgetrennt"),
    QStringLiteral("ÜBERSICHT groß STRASSE"),
    QStringLiteral("Kälte: 4\u212A gemessen"),
    QStringLiteral("Meßwerte \u017Find da"),
    QStringLiteral("Zitat: \"Wir sind NEAR dran\" AND mehr"),
    QStringLiteral("Stern*chen und 100% Rabatt_Aktion [x] (y) {z} \\ ^$ .+?|"),
    QStringLiteral("O´Reilly – ‚halb‘ und „ganz“ … €-Preis"),
    QStringLiteral("GROSSE STRAẞE mit großem ẞ"),
    QStringLiteral("ΣΊΣΥΦΟΣ und σίσυφος"),
    QStringLiteral("Emoji 😀 im 😀 Titel"),
};

// No expected hits are listed, as scanHits() works them out. Many texts hold characters with a
// meaning in regular expressions, which the search pattern must take literally, and „ab c“ has
// terms too short to give a whole trigram, so the index cannot narrow those down.
const QStringList SearchTexts{
    QStringLiteral("linux"),      QStringLiteral("KERNEL patch"), QStringLiteral("atchda"),
    QStringLiteral("ärger"),      QStringLiteral("ÜBERSICHT"),    QStringLiteral("straße"),
    QStringLiteral("strasse"),    QStringLiteral("4k gemessen"),  QStringLiteral("sind"),
    QStringLiteral("\"wir"),      QStringLiteral("near and"),     QStringLiteral("100% rabatt_"),
    QStringLiteral("[x] (y)"),    QStringLiteral("{z} \\ ^$"),    QStringLiteral(".+?|"),
    QStringLiteral("stern*chen"), QStringLiteral("„ganz“"),       QStringLiteral("€-preis"),
    QStringLiteral("σίσυφοσ"),    QStringLiteral("😀 im"),         QStringLiteral("tab\tgetrennt"),
    QStringLiteral("ab c"),       QStringLiteral("nirgends"),
};

// The ids of the titles holding every term, each title tested as the grid shows it, in the grid's order.
QList<qint64> scanHits(RawServer &raw, const QStringList &terms)
{
    // The yardstick for the reader: the server only sorts, and the matching is done here with
    // titleMatches, so neither the index nor a server pattern has a part in it.
    QList<qint64> hits;
    for (const QVariantList &row :
         raw.rows(QStringLiteral("select NEWSID, MELDUNG from MELDUNGEN order by DATUM desc, NEWSID desc"))) {
        if (titleMatches(row[1].toString(), terms))
            hits << row[0].toLongLong();
    }
    return hits;
}

bool fillAwkward(RawServer &raw)
{
    // (i * 7) % 5 deals the 15 titles out over five days, three to each, so ids and dates do not
    // rise together. 2024-01-05 gets ids 3, 8 and 13, and the order therefore starts 13, 8, 3.
    for (int i = 0; i < AwkwardTitles.size(); ++i) {
        if (!raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                     "values (?, ?, 'heise.de/x', '0', 'n', ?)"),
                      {i + 1, AwkwardTitles.at(i), QDate(2024, 1, 1).addDays((i * 7) % 5)}))
            return false;
    }
    return true;
}

} // namespace

void TestArchiveServer::trigramSearchHasTheScansHits()
{
    ArchiveStore store;
    store.setSettings(m_rig.settings());
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    RawServer raw(m_rig.server(), m_rig.database());
    // The rows go in at once; the index may still be under construction then. The wait that
    // follows also covers the time when pg_index has no row for it, since an empty list is not
    // equal to the expected one.
    QVERIFY(fillAwkward(raw));
    // A new archive gets the index with its schema.
    QTRY_COMPARE_WITH_TIMEOUT(raw.rows(
                                  QStringLiteral("select i.indisvalid from pg_index i join pg_class c on "
                                                 "c.oid = i.indexrelid where c.relname = 'meldungen_meldung_trgm'")),
                              (QList<QVariantList>{{true}}), 30000);
    ArchiveReader reader;
    QVERIFY2(reader.open(m_rig.settings(), &error), qPrintable(error));
    for (const QString &text : SearchTexts) {
        const QStringList terms = ParseSearchTerms(text);
        QList<qint64> hits;
        QVERIFY2(reader.findTitles(
                     terms, [&hits](qint64 id) { hits << id; }, nullptr, &error),
                 qPrintable(error));
        QVERIFY2(hits == scanHits(raw, terms), qPrintable(text));
    }
    // The server uses the index for a search's patterns.
    QVERIFY(raw.run(QStringLiteral("set enable_seqscan = off")));
    // With 15 rows the planner would rather read the whole table, so sequential scans are switched
    // off; the setting holds for this session only, so the plan has to come through the same raw
    // connection. The class in the pattern spells k, K and the Kelvin sign, with doubled
    // backslashes so that the escapes reach the server.
    const QList<QVariantList> plan = raw.rows(QStringLiteral(
        "explain select NEWSID from MELDUNGEN where MELDUNG ~ '[\\U0000006b\\U0000004b\\U0000212a]ernel'"));
    QString planText;
    for (const QVariantList &line : plan)
        planText += line.first().toString() + QLatin1Char('\n');
    QVERIFY2(planText.contains(QLatin1String("meldungen_meldung_trgm")), qPrintable(planText));
}

void TestArchiveServer::searchWithoutTheRightToIndex()
{
    // A user who may write the archive but not add to the database: no
    // extension, no index, and no word about it; the search finds the same.
    RawServer raw(m_rig.server(), m_rig.database());
    // Roles belong to the whole server, not to one database, so the time is worked into the name
    // to keep it unlike earlier ones.
    const QString user = QStringLiteral("ohne_recht_%1").arg(QDateTime::currentMSecsSinceEpoch());
    QString error;
    QVERIFY(
        raw.run(QStringLiteral("create table MELDUNGEN (NEWSID integer primary key, MELDUNG text not null, LINK text, "
                               "GELESEN text not null default '0', TYP text, DATUM date)")));
    // The tables are made by the raw connection's user, who therefore owns them. Creating an index
    // takes ownership of the table, so the rights granted below do not cover it.
    QVERIFY(raw.run(QStringLiteral("create unique index MELDUNGEN_MELDUNG on MELDUNGEN (md5(MELDUNG))")));
    QVERIFY(raw.run(QStringLiteral("create index MELDUNGEN_DATUM on MELDUNGEN (DATUM desc, NEWSID desc)")));
    QVERIFY(raw.run(QStringLiteral("create table KIVOVORLIX_SCHEMA (VERSION integer not null)")));
    QVERIFY(raw.run(QStringLiteral("insert into KIVOVORLIX_SCHEMA values (1)")));
    QVERIFY2(m_rig.server().createRole(user, Password, &error), qPrintable(error));
    // Its tables in the schema, yes; an extension in the database, no.
    QVERIFY(raw.run(QStringLiteral("revoke create on database %1 from public").arg(m_rig.database())));
    QVERIFY(raw.run(QStringLiteral("grant usage, create on schema public to %1").arg(user)));
    QVERIFY(raw.run(
        QStringLiteral("grant select, insert, update, delete on MELDUNGEN, KIVOVORLIX_SCHEMA to %1").arg(user)));
    QVERIFY(fillAwkward(raw));
    ArchiveSettings settings = m_rig.settings();
    settings.dataSource = m_rig.server().uri(user, m_rig.database());
    ArchiveStore store;
    store.setSettings(settings);
    QVERIFY2(store.open(&error), qPrintable(error));
    // Writing works without the index; this title is then row 16, after the 15 put in by hand, and
    // takes part in both the search and the scan.
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Neuer Kernel ohne Index"), QString()));
    ArchiveReader reader;
    QVERIFY2(reader.open(settings, &error), qPrintable(error));
    for (const QString &text : SearchTexts) {
        const QStringList terms = ParseSearchTerms(text);
        QList<qint64> hits;
        QVERIFY2(reader.findTitles(
                     terms, [&hits](qint64 id) { hits << id; }, nullptr, &error),
                 qPrintable(error));
        QVERIFY2(hits == scanHits(raw, terms), qPrintable(text));
    }
    store.close(); // the attempt at the index is over with the store
    QCOMPARE(raw.rows(QStringLiteral("select count(*) from pg_extension where extname = 'pg_trgm'")),
             (QList<QVariantList>{{0}}));
}

#include "tst_archiveserver.moc"
