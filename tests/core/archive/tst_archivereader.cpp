/*
 * Tests reading a news archive back from an SQLite file, through a synchronous reader, a title
 * matcher that works on raw bytes and a fetcher that answers with signals. A test that needs rows
 * fills a database of its own through the store or raw SQL, reads it one way, and compares the
 * result with a plainer path: the store's own listing, or titleMatches on decoded titles. Order
 * counts as much as content, so whole lists are compared. The fetcher tests need the event loop to
 * turn, since results come as signals and tickets tell one request's chunks from another's.
 */
#include "archive/archivefetcher.h"
#include "archive/archivereader.h"
#include "archive/titlematcher.h"
#include "archive/searchterms.h"
#include "archivetestdb.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <random>

using namespace kivo;
using namespace archivetest;

namespace {

// Collects what a read delivers, optionally cancelling after some rows.
class CollectingSink : public ArchiveStore::RowSink
{
public:
    void row(const ArchiveStore::RawRow &row) override
    {
        rows << QStringList{QString::fromUtf8(row.DATUM),   QString::fromUtf8(row.MELDUNG),
                            QString::fromUtf8(row.GELESEN), QString::fromUtf8(row.LINK),
                            QString::fromUtf8(row.TYP),     QString::number(row.NEWSID)};
        // The flag goes up while the last wanted row is being delivered; with cancelAfter at 10
        // that is during the tenth call. The reader has to look at it before the next row for the
        // list to end at exactly 10. Zero leaves the flag alone.
        if (cancelAfter > 0 && rows.size() == cancelAfter)
            cancelled.store(true);
    }
    QList<QStringList> rows;
    int cancelAfter = 0;
    std::atomic<bool> cancelled{false};
};

// QString treats null and empty as equal, so a comparison of these lists does not tell an SQL null
// from an empty text.
QStringList fields(const ArchiveRow &row)
{
    return {row.DATUM, row.MELDUNG, row.GELESEN, row.LINK, row.TYP, row.NEWSID};
}

} // namespace

class TestArchiveReader : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init() and cleanup() around every test function and also around every data row,
    // so the 34 rows of findTitlesIsTheLinearScan get 34 fresh directories.
    void init();
    void cleanup();

    void readsWhatTheStoreLists();
    void failuresAreToldInGerman();
    void findTitlesIsTheLinearScan_data();
    void findTitlesIsTheLinearScan();
    void matcherFoldsAsQtDoes();

    void fetcherSendsTheOrderInChunks();
    void newReadCancelsTheOneBefore();
    void rowsArriveAndStayBounded();

private:
    QString dbPath() const { return m_dir->filePath(QStringLiteral("data/archiv.sqlite")); }
    // The store with `count` headlines of today, the eighth one read.
    bool fillStore(ArchiveStore &store, int count);
    // Titles that a byte-wise search could get wrong. Either the dates rise
    // with the ids, as in an archive written day after day, or they do not.
    bool fillAwkwardTitles(bool datesRiseWithIds);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArchiveReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestArchiveReader::cleanup()
{
    m_dir.reset();
}

// Headlines get ids from 1 upwards, so „Meldung i“ has id i + 1. The count has to be at least 8,
// since the title looked up at the end is number 7, with id 8; with fewer there is no such row to
// mark.
bool TestArchiveReader::fillStore(ArchiveStore &store, int count)
{
    store.setSettings(settingsFor(dbPath()));
    if (!store.open())
        return false;
    store.beginBatch();
    for (int i = 0; i < count; ++i) {
        if (!store.ArchiveHeadline(QLatin1Char("nsmgpc"[i % 6]), QStringLiteral("Meldung %1 „äöü“").arg(i),
                                   QStringLiteral("heise.de/%1").arg(i)))
            return false;
    }
    if (!store.endBatch().isEmpty())
        return false;
    ArchiveStore::ReadState state;
    return store.readState(QStringLiteral("Meldung 7 „äöü“"), &state) && store.markRead(state.NEWSID);
}

void TestArchiveReader::readsWhatTheStoreLists()
{
    ArchiveStore store;
    QVERIFY(fillStore(store, 300));
    // Rows of one day come by id; other days and odd dates sort as text.
    RawDb raw(dbPath());
    // Three odd rows join the 300: a null date, a date that is a word and an old one. In
    // descending text order 'gestern' comes first, as letters sort after digits, then ids 300 down
    // to 1, then 2001, and null last in SQLite.
    QVERIFY(raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, DATUM, MELDUNG, GELESEN, LINK, TYP) values "
                                    "(1000, null, 'Ohne Datum', '1', 'x', 'c'), (1001, 'gestern', 'Textdatum', "
                                    "'', null, null), (5000, '2001-01-01', 'Alt', '0', 'y', 'n')")));
    QList<QStringList> listed;
    QVERIFY(store.listAll([&listed](const ArchiveRow &row) { listed << fields(row); }));
    QCOMPARE(listed.size(), 303);

    // On a worker thread, while the store stays open.
    CollectingSink worker;
    QString error;
    // result() blocks until the worker is done, so the locals captured by reference outlive the
    // lambda and error is read only afterwards. The reader is made, used and destroyed on the
    // worker's thread.
    const bool read = QtConcurrent::run([&] {
                          ArchiveReader reader;
                          return reader.open(settingsFor(dbPath()), &error) && reader.readAll(worker, nullptr, &error);
                      }).result();
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(worker.rows, listed);

    ArchiveReader reader;
    QVERIFY(reader.open(settingsFor(dbPath())));
    QList<qint64> order;
    QVERIFY(reader.readOrder([&order](qint64 id) { order << id; }));
    QCOMPARE(order.size(), listed.size());
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(QString::number(order[i]), listed[i][5]);

    // Rows by id come in the order asked for; an id without a row is left out.
    const QList<qint64> ids{order[200], 999999, order[0], order[302], order[7]};
    // Positions 200, 0, 302 and 7 stand for ids 101, 1001, 1000 and 294, so the request jumps
    // about in both id and date. 999999 leaves no gap and no empty row.
    CollectingSink some;
    QVERIFY(reader.readRows(ids, some));
    QCOMPARE(some.rows, (QList<QStringList>{listed[200], listed[0], listed[302], listed[7]}));

    // Cancelled: it stops where it was told.
    CollectingSink cancelled;
    cancelled.cancelAfter = 10;
    // A cancelled read returns true, the same as a complete one; the caller tells them apart by
    // its own flag.
    QVERIFY(reader.readAll(cancelled, &cancelled.cancelled));
    QCOMPARE(cancelled.rows, listed.mid(0, 10));
}

void TestArchiveReader::failuresAreToldInGerman()
{
    ArchiveReader reader;
    QString error;
    const QString missing = m_dir->filePath(QStringLiteral("data/fehlt.sqlite"));
    QVERIFY(!reader.open(settingsFor(missing), &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(missing)) && error.contains(QStringLiteral("nicht geöffnet")),
             qPrintable(error));
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!reader.isOpen());
    CollectingSink none;
    QVERIFY(!reader.readAll(none, nullptr, &error));
    QCOMPARE(error, QStringLiteral("Das Archiv ist nicht geöffnet."));

    ArchiveSettings other = settingsFor(dbPath());
    other.driver = QStringLiteral("QMYSQL");
    QVERIFY(!reader.open(other, &error));
    QCOMPARE(error, QStringLiteral("Das Archiv kann mit diesem Datenbanktreiber nicht gelesen werden."));
    // The server driver wants a server's address, not a file.
    other.driver = QStringLiteral("QPSQL");
    QVERIFY(!reader.open(other, &error));
    QVERIFY2(error.contains(QStringLiteral("keine PostgreSQL-Adresse")), qPrintable(error));
    QVERIFY(!reader.isOpen());

    // A file without the table: SQLite's reason.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("data"))));
    {
        // The inner block closes the raw connection before the reader opens the file. The file is
        // valid SQLite, so open() succeeds and the missing table shows only on the first read.
        RawDb raw(dbPath());
        QVERIFY(raw.exec(QStringLiteral("create table ANDERS (X)")));
    }
    QVERIFY(reader.open(settingsFor(dbPath()), &error));
    QVERIFY(!reader.readOrder([](qint64) {}, nullptr, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Das Archiv konnte nicht gelesen werden: "))
                 && error.contains(QStringLiteral("MELDUNGEN")),
             qPrintable(error));
}

bool TestArchiveReader::fillAwkwardTitles(bool datesRiseWithIds)
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    if (!store.open())
        return false;
    RawDb raw(dbPath());
    struct Row
    {
        int id;
        const char *datum;
        QByteArray title;
    };
    const QList<Row> rows{
        {1, "2024-01-01", "Linux 6.1 erschienen"},
        {2, "2024-01-02", "LINUX-Kernel: Patch für Ärger"},
        {3, "2024-01-02", "Kernel-Patchday bei Microsoft"},
        {4, "2024-01-03", "Ärger mit dem Äther"},
        {5, "2024-01-03", "ärgerlich: kleine Umlaute"},
        {6, "2024-01-03", ""},
        {7, "2024-01-04", "Kaputt \xC3 Linux \xE2\x82"}, // broken sequences
        {8, "2024-01-04", "Übersicht: Tab\tgetrennt"},
        {9, "2024-01-04", "patch kernel"},
        {10, "2024-01-05", "Ersatz \xEF\xBF\xBD Zeichen"}, // U+FFFD itself
        {11, nullptr, "Ohne Datum Linux"},
        {12, "gestern", "Textdatum kernel"},
        {13, "2024-01-05", "Einlinuxwort und ZWEITES"},
        {14, "2024-01-05", "ÜBERSICHT groß"},
        {15, "2024-01-06", "Kälte: 4\xE2\x84\xAA gemessen"}, // the Kelvin sign folds into k
        {16, "2024-01-06", "Meßwerte \xC5\xBFind da"}, // the long s folds into s
    };
    // With rising dates, id / 2 is whole-number division: id 1 gets 2024-01-01, ids 2 and 3 share
    // 2024-01-02, and id 16 gets 2024-01-09. The shared days force the tie to be broken by NEWSID.
    // Otherwise the row's own datum is bound, or a typed null QVariant, which becomes SQL null.
    for (const Row &row : rows) {
        // The title goes in as bytes, so that broken sequences stay broken.
        if (!raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, DATUM, MELDUNG, GELESEN, LINK, TYP) "
                                     "values (?, ?, cast(? as text), '0', 'https://heise.de/x', 'n')"),
                      {row.id,
                       datesRiseWithIds ? QVariant(QDate(2024, 1, 1).addDays(row.id / 2).toString(Qt::ISODate))
                       : row.datum      ? QVariant(QString::fromLatin1(row.datum))
                                        : QVariant(QMetaType::fromType<QString>()),
                       QVariant(row.title)}))
            return false;
    }
    return true;
}

void TestArchiveReader::findTitlesIsTheLinearScan_data()
{
    QTest::addColumn<bool>("datesRiseWithIds");
    QTest::addColumn<QString>("text"); // as typed into the search box

    const QList<std::pair<const char *, QString>> texts{
        {"one word", QStringLiteral("linux")},
        {"upper case typed", QStringLiteral("LINUX")},
        {"two words, any order", QStringLiteral("kernel patch")},
        {"inside a longer word", QStringLiteral("atchda")},
        {"lower umlaut", QStringLiteral("ä")},
        {"upper umlaut", QStringLiteral("Ä")},
        {"Ü folds to ü", QStringLiteral("übersicht")},
        {"ä finds Ä", QStringLiteral("äRGER")},
        {"Kelvin sign found by k", QStringLiteral("4k")},
        {"long s found by s", QStringLiteral("sind")},
        {"ASCII and umlaut terms", QStringLiteral("kälte k")},
        {"tab inside a word", QStringLiteral("tab\tgetrennt")},
        {"replacement character", QStringLiteral("\uFFFD")},
        {"empty: every row", QString()},
        {"blanks: every row", QStringLiteral("   ")},
        {"no hit", QStringLiteral("nirgends")},
        {"longer than some titles", QStringLiteral("e zweites")},
    };
    // Each text runs against both layouts, 17 by 2. For „linux“ the hits are 13, 7, 2, 1, 11 with
    // mixed dates, where the undated row 11 comes last, and 13, 11, 7, 2, 1 with rising ones.
    for (const bool rising : {false, true}) {
        for (const auto &[name, text] : texts)
            QTest::addRow("%s, %s", name, rising ? "dates rise with ids" : "mixed dates") << rising << text;
    }
}

void TestArchiveReader::findTitlesIsTheLinearScan()
{
    QFETCH(bool, datesRiseWithIds);
    QFETCH(QString, text);
    QVERIFY(fillAwkwardTitles(datesRiseWithIds));
    const QStringList terms = ParseSearchTerms(text);

    // Every row in the grid's order, each title decoded as the grid shows it,
    // and tested one by one.
    QList<qint64> expected;
    {
        RawDb raw(dbPath());
        // The cast to blob hands over the stored bytes untouched, so the decoding, with U+FFFD for
        // broken sequences, happens in fromUtf8 and nowhere earlier.
        const QList<QVariantList> rows = raw.rows(
            QStringLiteral("select NEWSID, cast(MELDUNG as blob) from MELDUNGEN order by DATUM desc, NEWSID desc"));
        QCOMPARE(rows.size(), 16);
        for (const QVariantList &row : rows) {
            if (titleMatches(QString::fromUtf8(row[1].toByteArray()), terms))
                expected << row[0].toLongLong();
        }
    }
    // Every text but "nirgends" finds something.
    QVERIFY2(!expected.isEmpty() || text == QLatin1String("nirgends"), qPrintable(text));
    ArchiveReader reader;
    QVERIFY(reader.open(settingsFor(dbPath())));
    QList<qint64> hits;
    QString error;
    QVERIFY2(reader.findTitles(
                 terms, [&hits](qint64 id) { hits << id; }, nullptr, &error),
             qPrintable(error));
    QCOMPARE(hits, expected);
}

void TestArchiveReader::matcherFoldsAsQtDoes()
{
    // Every character of the ranges folded in the bytes, and some beyond,
    // in titles and in terms, against titleMatches on the decoded title.
    QList<char32_t> characters;
    // 464 characters here, 112 in the next range and 5 single ones make 581. Each meets 5 term
    // sets and 4 titles, so 11620 comparisons are made, and the check for more than 10000 below
    // notices if a loop is cut down.
    for (char32_t c = 0x80; c <= 0x24F; ++c)
        characters << c;
    for (char32_t c = 0x2000; c <= 0x206F; ++c)
        characters << c;
    characters << 0x212A << 0x1E9E << 0x3A3 << 0x3C3 << 0x1F600;
    int compared = 0;
    for (const char32_t c : characters) {
        const QString one = QString::fromUcs4(&c, 1);
        const QList<QString> titles{QStringLiteral("xA") + one + QStringLiteral("Y z"), one + one.toUpper(),
                                    QStringLiteral("Ärger ") + one, QStringLiteral("„") + one + QStringLiteral("“")};
        // The term made of a plus the character crosses from an ASCII letter into a multi-byte
        // one: for ä the term aä has to be found in xAäY z. The last two sets do not depend on the
        // character and also bring pairs that do not match.
        const QList<QStringList> termSets{ParseSearchTerms(one), ParseSearchTerms(one.toUpper()),
                                          ParseSearchTerms(QStringLiteral("a") + one),
                                          ParseSearchTerms(QStringLiteral("y z")),
                                          ParseSearchTerms(QStringLiteral("ä"))};
        for (const QStringList &terms : termSets) {
            TitleMatcher matcher(terms);
            for (const QString &title : titles) {
                QVERIFY2(matcher.matches(title.toUtf8()) == titleMatches(title, terms),
                         qPrintable(QStringLiteral("U+%1 in „%2“, Begriffe %3")
                                        .arg(uint(c), 4, 16, QLatin1Char('0'))
                                        .arg(title, terms.join(QLatin1Char('|')))));
                ++compared;
            }
        }
    }
    QVERIFY(compared > 10000);
    // Broken sequences read as the grid decodes them.
    for (const QByteArray &title : {QByteArray("x\xC3y \xC3\x9C"
                                               "ber"),
                                    QByteArray("\xE2\x80"), QByteArray("ab\xC3"),
                                    QByteArray("\xE2\x80\x9E\xC3\xA4\xFF"), QByteArray("\xC2\xB5m")}) {
        // The first title is written as two literals because b and e are hex digits and would be
        // read as part of \x9C. What counts here is only that both paths agree, since a lone lead
        // byte has to turn into U+FFFD in the same places.
        for (const QString &text : {QStringLiteral("über"), QStringLiteral("\uFFFD"), QStringLiteral("μm"),
                                    QStringLiteral("ä"), QStringLiteral("x")}) {
            const QStringList terms = ParseSearchTerms(text);
            QCOMPARE(TitleMatcher(terms).matches(title), titleMatches(QString::fromUtf8(title), terms));
        }
    }
}

void TestArchiveReader::fetcherSendsTheOrderInChunks()
{
    ArchiveStore store;
    QVERIFY(fillStore(store, 3000));
    QList<qint64> listed;
    QVERIFY(store.listAll([&listed](const ArchiveRow &row) { listed << row.NEWSID.toLongLong(); }));

    ArchiveFetcher fetcher;
    // Each signal carries the ticket, a list of ids, a flag for the last chunk and an error text,
    // at positions 0 to 3.
    QSignalSpy chunks(&fetcher, &ArchiveFetcher::orderRead);
    const quint64 ticket = fetcher.readOrder(settingsFor(dbPath()));
    // The chunks arrive only while the event loop runs, which QTRY_VERIFY sees to. Waiting for the
    // flag and not for a number of chunks leaves the chunk size open.
    QTRY_VERIFY(!chunks.isEmpty() && chunks.last().at(2).toBool());
    QList<qint64> order;
    for (const QList<QVariant> &chunk : std::as_const(chunks)) {
        QCOMPARE(chunk.at(0).value<quint64>(), ticket);
        QCOMPARE(chunk.at(3).toString(), QString());
        order += chunk.at(1).value<QList<qint64>>();
    }
    QCOMPARE(order, listed);
    // The first rows come on their own, so that the first screen need not wait.
    QVERIFY(chunks.size() >= 2);
    QVERIFY(chunks.first().at(1).value<QList<qint64>>().size() <= 256);

    // A search: the hits in the grid's order.
    QSignalSpy hits(&fetcher, &ArchiveFetcher::hitsFound);
    const QStringList terms = ParseSearchTerms(QStringLiteral("MELDUNG 77"));
    fetcher.search(settingsFor(dbPath()), terms);
    QTRY_VERIFY(!hits.isEmpty() && hits.last().at(2).toBool());
    QList<qint64> found;
    for (const QList<QVariant> &chunk : std::as_const(hits))
        found += chunk.at(1).value<QList<qint64>>();
    QList<qint64> expected;
    QVERIFY(store.listAll([&](const ArchiveRow &row) {
        if (titleMatches(row.MELDUNG, terms))
            expected << row.NEWSID.toLongLong();
    }));
    // Last three digits holding 77: ten of the form x77 and ten of 77x, less 777 counted twice,
    // make 19; with 0, 1 or 2 as thousands that is 57.
    QCOMPARE(found.size(), 57); // the numbers below 3000 holding "77"
    QCOMPARE(found, expected);

    // A file that is not there: the one last chunk says why.
    chunks.clear();
    // The failure comes back the same way as a result, with the flag for the last chunk set and
    // the text in position 3, so a listener that waits for the end gets one here too.
    fetcher.readOrder(settingsFor(m_dir->filePath(QStringLiteral("fehlt.sqlite"))));
    QTRY_COMPARE(chunks.size(), 1);
    QVERIFY(chunks.first().at(2).toBool());
    QVERIFY(chunks.first().at(3).toString().contains(QStringLiteral("fehlt.sqlite")));
}

void TestArchiveReader::newReadCancelsTheOneBefore()
{
    ArchiveStore store;
    QVERIFY(fillStore(store, 20000));
    ArchiveFetcher fetcher;
    QSignalSpy hits(&fetcher, &ArchiveFetcher::hitsFound);
    QSignalSpy chunks(&fetcher, &ArchiveFetcher::orderRead);
    // Every row: the longest search there is, cancelled at once.
    const quint64 first = fetcher.search(settingsFor(dbPath()), {});
    const quint64 second = fetcher.search(settingsFor(dbPath()), ParseSearchTerms(QStringLiteral("meldung 19999")));
    QVERIFY(second != first);
    // Searches and order reads are cancelled apart: a second search replaces the first, while the
    // order read is stopped by cancelOrder() without touching the search.
    const quint64 order = fetcher.readOrder(settingsFor(dbPath()));
    fetcher.cancelOrder();
    QTRY_VERIFY(!hits.isEmpty() && hits.last().at(2).toBool());
    for (const QList<QVariant> &chunk : std::as_const(hits))
        QCOMPARE(chunk.at(0).value<quint64>(), second);
    QList<qint64> found;
    for (const QList<QVariant> &chunk : std::as_const(hits))
        found += chunk.at(1).value<QList<qint64>>();
    // Titles are numbered from 0 and ids from 1, so „Meldung 19999“ is row 20000.
    QCOMPARE(found, QList<qint64>{20000});
    // The cancelled order read sends nothing, not even its end.
    QTest::qWait(200);
    QVERIFY(std::none_of(chunks.cbegin(), chunks.cend(),
                         [order](const QList<QVariant> &chunk) { return chunk.at(0).value<quint64>() == order; }));
}

void TestArchiveReader::rowsArriveAndStayBounded()
{
    ArchiveStore store;
    QVERIFY(fillStore(store, 40));
    QList<ArchiveRow> listed;
    QVERIFY(store.listAll([&listed](const ArchiveRow &row) { listed << row; }));
    const ArchiveSettings settings = settingsFor(dbPath());

    ArchiveFetcher fetcher;
    QSignalSpy arrived(&fetcher, &ArchiveFetcher::rowsArrived);
    // With ids 40 down to 1, listed[3] is id 37, and the headline marked read by fillStore, id 8,
    // is listed[32]. So this one starts unread.
    const qint64 unread = listed[3].NEWSID.toLongLong();
    QCOMPARE(listed[3].GELESEN, QStringLiteral("0"));
    QVERIFY(!fetcher.row(unread));
    // Marked read while on its way: it arrives read.
    fetcher.request(settings, {unread, listed[0].NEWSID.toLongLong(), 777777});
    fetcher.markRead(unread);
    fetcher.request(settings, {unread}); // on its way already: not asked for twice
    QVERIFY(arrived.wait(5000));
    QTest::qWait(50);
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(arrived.first().at(0).toString(), QString());
    QVERIFY(fetcher.row(unread));
    ArchiveRow expected = listed[3];
    expected.GELESEN = QStringLiteral("1");
    QCOMPARE(fields(*fetcher.row(unread)), fields(expected));
    QCOMPARE(fields(*fetcher.row(listed[0].NEWSID.toLongLong())), fields(listed[0]));
    // An id without a row reads as an empty row rather than being asked for again.
    QVERIFY(fetcher.row(777777));
    QCOMPARE(fetcher.row(777777)->MELDUNG, QString());

    // Read on the spot.
    const qint64 other = listed[20].NEWSID.toLongLong();
    // Returns with the row in hand and keeps it like the others, so row() finds it without a
    // signal. Unlike request(), an id without a row gives false here.
    QVERIFY(fetcher.readNow(settings, other));
    QCOMPARE(fields(*fetcher.row(other)), fields(listed[20]));
    QVERIFY(!fetcher.readNow(settings, 888888));

    fetcher.forget();
    QVERIFY(!fetcher.row(unread));
    QCOMPARE(fetcher.heldRows(), 0);

    // Only so many rows are held; the oldest arrivals go first.
    QList<qint64> many;
    // The ids from 100001 on have no rows in a store of 40, but the empty rows count as held all
    // the same. The 100 too many push out the first ones, beginning with 100001, and the last id
    // asked for stays.
    for (qint64 id = 1; id <= ArchiveFetcher::HeldRows + 100; ++id)
        many << id + 100000;
    fetcher.request(settings, many);
    QVERIFY(arrived.wait(10000));
    QCOMPARE(fetcher.heldRows(), ArchiveFetcher::HeldRows);
    QVERIFY(!fetcher.row(100001));
    QVERIFY(fetcher.row(100000 + ArchiveFetcher::HeldRows + 100));
}

QTEST_GUILESS_MAIN(TestArchiveReader)
#include "tst_archivereader.moc"
