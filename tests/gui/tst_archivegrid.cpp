/*
 * Checks the grid model that shows the news archive: its order, its columns, loading in runs, rows
 * read on demand, reloading, a damaged file and marking as read. A test opens an ArchiveStore
 * first, which creates the table, then writes rows through a raw SQLite connection and loads them
 * into an ArchiveGridModel working with an ArchiveFetcher. A load brings only the order of the
 * rows; their contents come page by page once asked for, which is why tests wait in readAllRows()
 * before comparing texts. Grid rows count from 1 below the header in row 0, while Qt's model rows
 * count from 0.
 */
#include "models/archivegrid.h"
#include "archive/archivefetcher.h"
#include "archive/archivestore.h"

#include <QAtomicInt>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <memory>

using namespace kivo;

namespace {

// In column order: the index is the column number that cell() and headerData() take.
const QStringList HeaderTexts{QStringLiteral("Datum"), QStringLiteral("News Meldung"), QStringLiteral("Gelesen"),
                              QStringLiteral("Link"),  QStringLiteral("Typ"),          QStringLiteral("NewsID")};

// One archive row as written to the file; a null QVariant writes NULL.
struct Stored
{
    int id;
    // Variants rather than dates and flags, so that a test can also store NULL or text that is no
    // date.
    QVariant datum, meldung, gelesen, link, typ;
};

// A plain second connection that writes the archive file behind the store's back.
class RawDb
{
public:
    // The running number gives each object its own connection name. Qt replaces an existing
    // connection when a name is used again, which would break an object still alive.
    explicit RawDb(const QString &path)
        : m_name(QStringLiteral("raw-%1").arg(counter().fetchAndAddRelaxed(1)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Wait up to five seconds for a lock held by another connection instead of failing at
        // once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    // The handle has to be gone before removeDatabase(), hence the inner block. Qt warns about a
    // connection still in use, and in these tests a warning is a failure.
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would share the connection name, and the first destructor would take the connection
    // from the other.
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    // The values fill the statement's placeholders in order. False when preparing or running it
    // fails.
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.prepare(sql))
            return false;
        for (const QVariant &v : values)
            query.addBindValue(v);
        return query.exec();
    }

    // All rows in one transaction.
    bool insert(const QList<Stored> &rows)
    {
        if (!exec(QStringLiteral("BEGIN")))
            return false;
        // Prepared once and bound anew for each row. The first failure ends the loop and leads to
        // the rollback.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        bool ok = query.prepare(QStringLiteral("insert into MELDUNGEN (NEWSID, DATUM, MELDUNG, GELESEN, LINK, TYP) "
                                               "values (?, ?, ?, ?, ?, ?)"));
        for (const Stored &row : rows) {
            if (!ok)
                break;
            query.bindValue(0, row.id);
            query.bindValue(1, row.datum);
            query.bindValue(2, row.meldung);
            query.bindValue(3, row.gelesen);
            query.bindValue(4, row.link);
            query.bindValue(5, row.typ);
            ok = query.exec();
        }
        // The trailing "&& ok" keeps a successful ROLLBACK from being reported as a successful
        // insert.
        return exec(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")) && ok;
    }

    // The first column of the result as numbers. A query that fails gives an empty list, just like
    // one without rows; loadKeepsRowsBeforeDamage() uses this to notice that dbstat is not there.
    QList<qint64> column(const QString &sql)
    {
        QList<qint64> result;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.setForwardOnly(true);
        if (query.exec(sql)) {
            while (query.next())
                result << query.value(0).toLongLong();
        }
        return result;
    }

private:
    static QAtomicInt &counter()
    {
        static QAtomicInt c;
        return c;
    }
    QString m_name;
};

// Formats as the grid is expected to, in the system locale that main() sets: 2025-03-17 becomes
// 17.03.25.
QString shortDate(int y, int m, int d)
{
    return QLocale::system().toString(QDate(y, m, d), QLocale::ShortFormat);
}

} // namespace

class TestArchiveGrid : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void onlyHeader_data();
    void onlyHeader();
    void loadOrderAndColumns();
    void firstRowsComeAtOnceTheRestFollow();
    void rowsAreReadAsTheyAreAskedFor();
    void reloadReplaces();
    void loadKeepsRowsBeforeDamage();
    void setRead_data();
    void setRead();

private:
    enum StoreState { EmptyArchive, NeverLoaded, ClearedAfterLoad };

    // Valid only between init() and cleanup(), while the temporary directory exists.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("data/archiv.sqlite")); }
    ArchiveSettings settings() const
    {
        ArchiveSettings result;
        result.dataSource = dbPath();
        return result;
    }
    // An open store on the test file (null when it does not open).
    std::unique_ptr<ArchiveStore> openStore();
    // Rows with one date; the first title gets the highest id, so grid order is list order.
    bool storeTitles(const QStringList &titles,
                     const QString &link = QStringLiteral("https://www.heise.de/linux/x.html"));
    // Loads and waits for the whole order; the error text of the load.
    QString loadAll(ArchiveGridModel &model);
    // Asks for every row and waits until all have come.
    bool readAllRows(ArchiveGridModel &model);

    // Held by pointer so that each test function and data row gets a new directory, and with it an
    // archive of its own.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArchiveGrid::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // QtTest forgets this setting at the end of each test function, so it is made here and not
    // once for the run. The pattern matches any text.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestArchiveGrid::cleanup()
{
    m_dir.reset();
}

// The reason for a failure goes to qDebug, as a warning would itself count as a failure through
// init().
std::unique_ptr<ArchiveStore> TestArchiveGrid::openStore()
{
    auto store = std::make_unique<ArchiveStore>();
    store->setSettings(settings());
    QString error;
    if (!store->open(&error)) {
        qDebug() << "Archiv nicht geöffnet:" << error;
        return nullptr;
    }
    return store;
}

bool TestArchiveGrid::storeTitles(const QStringList &titles, const QString &link)
{
    QList<Stored> rows;
    // Ids fall as the list goes on: three titles get 3, 2 and 1. With equal dates the higher id
    // comes first, so titles[0] is grid row 1. A null title is stored as empty text, not as NULL.
    for (int i = 0; i < titles.size(); ++i)
        rows << Stored{int(titles.size() - i),
                       QStringLiteral("2024-05-02"),
                       titles[i].isNull() ? QStringLiteral("") : titles[i],
                       QStringLiteral("0"),
                       link,
                       QStringLiteral("n")};
    // The temporary connection lasts until the end of this statement, so it is closed again when
    // the caller goes on.
    return RawDb(dbPath()).insert(rows);
}

// An empty text means success. A timeout returns a text of its own, so comparing with an empty
// string catches both an error and a load that never ends.
QString TestArchiveGrid::loadAll(ArchiveGridModel &model)
{
    // The spy has to listen before load() starts, or a quick answer could be missed.
    QSignalSpy loaded(&model, &ArchiveGridModel::loaded);
    model.load(settings());
    if (!loaded.wait(10000))
        return QStringLiteral("nicht fertig geladen");
    return loaded.first().first().toString();
}

bool TestArchiveGrid::readAllRows(ArchiveGridModel &model)
{
    // The returned text is of no interest; asking for a cell is what orders the row's page. With
    // only the header there is nothing to ask for and the wait ends at once.
    for (int r = 1; r < model.RowCount(); ++r)
        model.cell(0, r);
    const auto all = [&model] {
        for (int r = 1; r < model.RowCount(); ++r) {
            if (!model.hasRow(r))
                return false;
        }
        return true;
    };
    // qWaitFor() keeps the event loop running, so that the pages can be delivered meanwhile.
    return QTest::qWaitFor(all, 10000);
}

void TestArchiveGrid::onlyHeader_data()
{
    QTest::addColumn<int>("state");

    QTest::newRow("empty archive") << int(EmptyArchive);
    QTest::newRow("never loaded") << int(NeverLoaded);
    QTest::newRow("cleared after a load") << int(ClearedAfterLoad);
}

// Three ways to a grid without rows. Each first checks what is special to it, then all must pass
// the same checks of header, counts and out-of-range access.
void TestArchiveGrid::onlyHeader()
{
    QFETCH(int, state);

    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    ArchiveFetcher fetcher;
    ArchiveGridModel model(fetcher);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy loading(&model, &ArchiveGridModel::loadingChanged);
    if (state == EmptyArchive) {
        QCOMPARE(loadAll(model), QString());
        QVERIFY(model.isConnected());
        // Even an empty result resets the model once, and loadingChanged comes as a pair: true,
        // then false.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(loading.count(), 2);
        QCOMPARE(loading.at(0).at(0).toBool(), true);
        QCOMPARE(loading.at(1).at(0).toBool(), false);
    } else if (state == ClearedAfterLoad) {
        QVERIFY(storeTitles({QStringLiteral("Alt"), QStringLiteral("Älter")}));
        QCOMPARE(loadAll(model), QString());
        QCOMPARE(model.RowCount(), 3);
        // Cleared while a load runs: the load is given up, and says so.
        model.load(settings());
        QVERIFY(model.isLoading());
        model.clear();
        QVERIFY(!model.isLoading());
        QVERIFY(!model.isConnected());
        // Two signals from the first load, one from the start of the second and one from clear().
        QCOMPARE(loading.count(), 4);
        QCOMPARE(loading.last().at(0).toBool(), false);
        // Time for a late answer of the abandoned load to arrive; it must not bring rows back.
        QTest::qWait(100);
        QCOMPARE(model.RowCount(), 1);
    } else {
        QVERIFY(!model.isConnected());
    }

    // RowCount() includes the header row, rowCount() does not.
    QCOMPARE(model.RowCount(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(model.cell(c, 0), HeaderTexts[c]);
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), HeaderTexts[c]);
        QCOMPARE(model.cell(c, 1), QString());
    }
    QCOMPARE(model.cell(6, 0), QString());
    QCOMPARE(model.cell(-1, 0), QString());
    // From here on the accessors are asked for rows without a headline: row 0 is the header, row 1
    // is already past the end. They answer with empty values.
    QVERIFY(model.title(0).isEmpty());
    QVERIFY(model.link(1).isEmpty());
    QVERIFY(!model.isRead(1));
    QCOMPARE(model.typeLetter(1), QChar());
    QCOMPARE(model.newsId(1), 0);
    QVERIFY(!model.hasRow(1));
    QVERIFY(!model.readNow(1));
    QVERIFY(!model.indexForGridRow(1).isValid());
}

void TestArchiveGrid::loadOrderAndColumns()
{
    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    const QVariant null;
    // The dates sort as text, descending: "gestern" comes before the digits, "2024-13-01" before
    // "2024-01-05", and NULL last. The three rows of 2024-01-05 follow by id as 9, 3, 1. Text that
    // is no valid date is shown as stored.
    QVERIFY(RawDb(dbPath()).insert({
        {1, QStringLiteral("2024-01-05"), QStringLiteral("Januar A"), QStringLiteral("1"), QStringLiteral("heise.de/a"),
         QStringLiteral("n")},
        {2, QStringLiteral("2025-03-17"), QStringLiteral("März: Übersicht „2025“"), QStringLiteral("0"),
         QStringLiteral("https://golem.de/m?x=ä"), QStringLiteral("g")},
        {3, QStringLiteral("2024-01-05"), QStringLiteral("Januar B"), QStringLiteral("0"), null, null},
        {4, QStringLiteral("2023-12-31"), QStringLiteral("Silvester"), QStringLiteral("0"), QStringLiteral("x"),
         QStringLiteral("p")},
        {5, null, QStringLiteral("Ohne Datum"), QStringLiteral("1"), QStringLiteral("y"), QStringLiteral("c")},
        {6, QStringLiteral("2024-13-01"), QStringLiteral("Monat 13"), QStringLiteral("ja"), QStringLiteral("z"),
         QStringLiteral("ü")},
        {7, QStringLiteral("gestern"), QStringLiteral("Zwei Buchstaben"), QStringLiteral(""), QStringLiteral("w"),
         QStringLiteral("ab")},
        {9, QStringLiteral("2024-01-05"), QStringLiteral(""), QStringLiteral("0"), QStringLiteral("v"),
         QStringLiteral("s")},
    }));

    ArchiveFetcher fetcher;
    ArchiveGridModel model(fetcher);
    QCOMPARE(loadAll(model), QString());
    QVERIFY(readAllRows(model));

    // Datum, Meldung, Gelesen, Link, Typ, NewsID; newest first, then the higher id.
    const QList<QStringList> expected{
        {QStringLiteral("gestern"), QStringLiteral("Zwei Buchstaben"), QString(), QStringLiteral("w"),
         QStringLiteral("ab"), QStringLiteral("7")},
        {shortDate(2025, 3, 17), QStringLiteral("März: Übersicht „2025“"), QStringLiteral("0"),
         QStringLiteral("https://golem.de/m?x=ä"), QStringLiteral("g"), QStringLiteral("2")},
        {QStringLiteral("2024-13-01"), QStringLiteral("Monat 13"), QStringLiteral("ja"), QStringLiteral("z"),
         QStringLiteral("ü"), QStringLiteral("6")},
        {shortDate(2024, 1, 5), QString(), QStringLiteral("0"), QStringLiteral("v"), QStringLiteral("s"),
         QStringLiteral("9")},
        {shortDate(2024, 1, 5), QStringLiteral("Januar B"), QStringLiteral("0"), QString(), QString(),
         QStringLiteral("3")},
        {shortDate(2024, 1, 5), QStringLiteral("Januar A"), QStringLiteral("1"), QStringLiteral("heise.de/a"),
         QStringLiteral("n"), QStringLiteral("1")},
        {shortDate(2023, 12, 31), QStringLiteral("Silvester"), QStringLiteral("0"), QStringLiteral("x"),
         QStringLiteral("p"), QStringLiteral("4")},
        {QString(), QStringLiteral("Ohne Datum"), QStringLiteral("1"), QStringLiteral("y"), QStringLiteral("c"),
         QStringLiteral("5")},
    };
    QCOMPARE(model.RowCount(), expected.size() + 1);
    QCOMPARE(model.rowCount(), expected.size());
    for (int r = 1; r <= expected.size(); ++r) {
        const QStringList &row = expected[r - 1];
        for (int c = 0; c < 6; ++c) {
            // The cell is read both ways, by grid row and by model index one lower. QCOMPARE takes
            // a null and an empty QString as equal, so NULL and empty text in the file both match
            // here.
            QCOMPARE(model.cell(c, r), row[c]);
            QCOMPARE(model.data(model.index(r - 1, c)).toString(), row[c]);
        }
        QCOMPARE(model.title(r), row[ArchiveGridModel::ColMeldung]);
        QCOMPARE(model.link(r), row[ArchiveGridModel::ColLink]);
        // Only the exact text "1" counts as read; "ja" and empty text do not.
        QCOMPARE(model.isRead(r), row[ArchiveGridModel::ColGelesen] == QStringLiteral("1"));
        QCOMPARE(model.newsId(r), row[ArchiveGridModel::ColNewsId].toLongLong());
        const QString typ = row[ArchiveGridModel::ColTyp];
        // Only the first letter is given, so "ab" yields 'a'; without a type it is a null QChar.
        QCOMPARE(model.typeLetter(r), typ.isEmpty() ? QChar() : typ.front());
        const QModelIndex index = model.indexForGridRow(r);
        QCOMPARE(index.row(), r - 1);
        QCOMPARE(ArchiveGridModel::gridRow(index), r);
    }
    // The user's short format, here the German one this test runs with.
    QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
    QCOMPARE(model.cell(ArchiveGridModel::ColDatum, 2), QStringLiteral("17.03.25"));

    // Eight rows below the header, so 9 is the first row past the end.
    const int past = expected.size() + 1;
    QCOMPARE(model.cell(ArchiveGridModel::ColMeldung, past), QString());
    QCOMPARE(model.cell(ArchiveGridModel::ColNewsId, -1), QString());
    QCOMPARE(model.newsId(past), 0);
    QVERIFY(!model.isRead(past));
    QVERIFY(!model.indexForGridRow(past).isValid());
    QVERIFY(!model.indexForGridRow(0).isValid());
    // An invalid index maps to row 0, the header, and so never to a headline.
    QCOMPARE(ArchiveGridModel::gridRow(QModelIndex()), 0);
    QCOMPARE(model.data(model.index(0, 1), Qt::EditRole), QVariant());
}

// A long archive arrives in parts: the first rows replace the old contents by a model reset, the
// others are appended by insertions.
void TestArchiveGrid::firstRowsComeAtOnceTheRestFollow()
{
    QStringList titles;
    for (int i = 0; i < 5000; ++i)
        titles << QStringLiteral("Meldung %1").arg(5000 - i);
    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    QVERIFY(storeTitles(titles));

    ArchiveFetcher fetcher;
    ArchiveGridModel model(fetcher);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy loaded(&model, &ArchiveGridModel::loaded);
    int rowsAtReset = -1;
    // The count is noted inside the signal. By the time wait() returns, the later insertions have
    // raised it to 5000.
    connect(&model, &QAbstractItemModel::modelReset, this, [&] { rowsAtReset = model.rowCount(); });
    model.load(settings());
    QVERIFY(model.isLoading());
    // Until the first rows are read, the grid stays as it was.
    QCOMPARE(reset.count(), 0);
    QVERIFY(loaded.wait(10000));
    QVERIFY2(rowsAtReset > 0 && rowsAtReset <= 256, qPrintable(QString::number(rowsAtReset)));
    QCOMPARE(reset.count(), 1);
    QVERIFY(!inserted.isEmpty());
    // -1 stands for no run seen yet. After that each run must begin one past the last row of the
    // one before; arguments 1 and 2 of rowsInserted are the first and last row.
    int expectedFirst = -1;
    for (const QList<QVariant> &insert : std::as_const(inserted)) {
        // Appended, one run after another.
        if (expectedFirst >= 0)
            QCOMPARE(insert.at(1).toInt(), expectedFirst);
        expectedFirst = insert.at(2).toInt() + 1;
    }
    QCOMPARE(model.RowCount(), 5001);
    // Looks on both sides of row 256, the upper limit checked for the first part, and at both
    // ends. Row 257 must have id 4744. The ids are there without readAllRows(), as they come with
    // the order.
    for (const int r : {1, 256, 257, 2500, 5000})
        QCOMPARE(model.newsId(r), qint64(5001 - r));
    QVERIFY(!model.isLoading());
}

void TestArchiveGrid::rowsAreReadAsTheyAreAskedFor()
{
    QStringList titles;
    for (int i = 0; i < 1000; ++i)
        titles << QStringLiteral("Meldung %1").arg(1000 - i);
    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    QVERIFY(storeTitles(titles));
    ArchiveFetcher fetcher;
    ArchiveGridModel model(fetcher);
    QCOMPARE(loadAll(model), QString());
    // The load has brought the order only; no row's contents are held yet.
    QCOMPARE(fetcher.heldRows(), 0);

    // A row far down: empty until its page comes, then the view hears of it.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // This call also orders the page. The title stays empty here because the answer needs the
    // event loop, which QTRY_VERIFY runs.
    QCOMPARE(model.title(900), QString());
    QVERIFY(!model.hasRow(900));
    QTRY_VERIFY(model.hasRow(900));
    // The titles count down from 1000 in row 1, so row 900 is 1000 - 899 = 101.
    QCOMPARE(model.title(900), QStringLiteral("Meldung 101"));
    // Pages are cut from zero-based rows, so 1 is taken off before rounding down. The last page
    // may be shorter than the others, hence the minimum below.
    const int pageStart = ((900 - 1) / ArchiveRowPages::PageRows) * ArchiveRowPages::PageRows;
    QCOMPARE(fetcher.heldRows(), std::min(ArchiveRowPages::PageRows, 1000 - pageStart));
    QVERIFY(!changed.isEmpty());
    const QModelIndex from = changed.last().at(0).toModelIndex();
    const QModelIndex to = changed.last().at(1).toModelIndex();
    // Grid row 900 is model row 899, and the reported range has to cover it.
    QVERIFY(from.row() <= 899 && to.row() >= 899);
    // Its page neighbours came along; rows elsewhere did not.
    QVERIFY(model.hasRow(pageStart + 1));
    QVERIFY(!model.hasRow(1));

    // A row wanted right now is read on the spot.
    QVERIFY(model.readNow(1));
    QVERIFY(model.hasRow(1));
    QCOMPARE(model.title(1), QStringLiteral("Meldung 1000"));
    QCOMPARE(model.link(1), QStringLiteral("https://www.heise.de/linux/x.html"));
}

// The reload meets a row added, a row deleted and a row changed, so a model that merely appended
// or kept old contents would be found out.
void TestArchiveGrid::reloadReplaces()
{
    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    QVERIFY(storeTitles({QStringLiteral("Zweite"), QStringLiteral("Erste")}));
    ArchiveFetcher fetcher;
    ArchiveGridModel model(fetcher);
    QCOMPARE(loadAll(model), QString());
    QVERIFY(readAllRows(model));
    QCOMPARE(model.RowCount(), 3);
    QCOMPARE(model.isRead(1), false);

    // Gets id 3 and today's date, which puts it above "Zweite" (id 2). With "Erste" (id 1) deleted
    // below, the row count stays at 3.
    QVERIFY(store->ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Neu von heute"), QStringLiteral("golem.de/n")));
    QVERIFY(RawDb(dbPath()).exec(QStringLiteral("delete from MELDUNGEN where NEWSID = 1")));
    QVERIFY(store->markRead(2)); // read elsewhere: the reload shows it
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(loadAll(model), QString());
    QVERIFY(readAllRows(model));
    // So few rows fit into the first part: one reset and no insertions.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(model.RowCount(), 3);
    QCOMPARE(model.title(1), QStringLiteral("Neu von heute"));
    QCOMPARE(model.cell(ArchiveGridModel::ColDatum, 1),
             QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    QCOMPARE(model.typeLetter(1), QLatin1Char('g'));
    QCOMPARE(model.newsId(1), 3);
    QCOMPARE(model.title(2), QStringLiteral("Zweite"));
    QCOMPARE(model.newsId(2), 2);
    QVERIFY(model.isRead(2));

    model.clear();
    QCOMPARE(model.RowCount(), 1);
    QCOMPARE(model.cell(0, 0), HeaderTexts[0]);
    // One reset from the reload and one from clear().
    QCOMPARE(reset.count(), 2);
}

void TestArchiveGrid::loadKeepsRowsBeforeDamage()
{
    // Three years of headlines, then one page in the middle of the date
    // index overwritten while the archive is open (a file damaged before
    // refuses to open).
    const int count = 6000;
    {
        QList<Stored> rows;
        // Integer division spreads the ids over days 0 to 1095, five or six to a day, up to
        // 2024-12-31. Dates never fall as ids rise, so newest first is simply the ids from 6000
        // down to 1.
        for (int i = 1; i <= count; ++i)
            rows << Stored{i,
                           QDate(2022, 1, 1).addDays(i * 1095 / count).toString(Qt::ISODate),
                           QStringLiteral("Meldung %1 mit einem recht langen Titel, wie ihn Redaktionen gern schreiben")
                               .arg(i),
                           QStringLiteral("0"),
                           QStringLiteral("www.heise.de/newsticker/meldung/%1.html").arg(i),
                           QStringLiteral("n")};
        // The store is a temporary and closes again at the end of this statement; only the table
        // it created is wanted.
        QVERIFY(openStore()); // the schema
        RawDb raw(dbPath());
        QVERIFY(raw.insert(rows));
        // Moves everything from the write-ahead log into the main file. A page still in the log
        // would be read from there, and overwriting it in the main file would have no effect.
        QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    auto fetcher = std::make_unique<ArchiveFetcher>();
    auto model = std::make_unique<ArchiveGridModel>(*fetcher);
    // Counter-check: the undamaged file loads completely.
    QCOMPARE(loadAll(*model), QString());
    QCOMPARE(model->RowCount(), count + 1);
    qint64 page = 0;
    {
        RawDb raw(dbPath());
        // dbstat lists the pages of each table and index. Ordered by path the leaves follow the
        // index order, so the middle one lies in the middle of the dates. SQLite has this table
        // only when built with it; otherwise the list is empty and the test is skipped.
        const QList<qint64> leaves = raw.column(QStringLiteral(
            "select pageno from dbstat where name = 'MELDUNGEN_DATUM' and pagetype = 'leaf' order by path"));
        if (leaves.size() < 10)
            QSKIP("SQLite ohne die Tabelle dbstat");
        page = leaves.at(leaves.size() / 2);
    }
    // Opened before the damage and kept open until the end of the test.
    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    {
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // SQLite numbers its pages from 1, so page 3 starts at byte 8192. This counts on pages of
        // 4096 bytes.
        QVERIFY(file.seek((page - 1) * 4096));
        QCOMPARE(file.write(QByteArray(4096, '\xA5')), qint64(4096));
    }

    // A program started afterwards: its connections have not seen the file before.
    model.reset();
    fetcher = std::make_unique<ArchiveFetcher>();
    model = std::make_unique<ArchiveGridModel>(*fetcher);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    const QString error = loadAll(*model);
    QVERIFY2(error.startsWith(QStringLiteral("Das Archiv konnte nicht gelesen werden: ")), qPrintable(error));
    // The rows read before the error are still shown, by the usual single reset.
    QCOMPARE(reset.count(), 1);
    // The newest rows came through, in order.
    const int delivered = model->RowCount() - 1;
    QVERIFY2(delivered > 0 && delivered < count, qPrintable(QString::number(delivered)));
    // Without a gap from the newest down: row 1 is id 6000, row 2 is 5999.
    for (int r = 1; r <= delivered; ++r)
        QCOMPARE(model->newsId(r), qint64(count - r + 1));
    QVERIFY(readAllRows(*model));
    // The space after the number matters: without it "Meldung 300" would also match "Meldung
    // 3001".
    QVERIFY(model->title(delivered).startsWith(QStringLiteral("Meldung %1 ").arg(count - delivered + 1)));
    QCOMPARE(model->cell(ArchiveGridModel::ColNewsId, delivered + 1), QString());
}

// Any stored text other than "1" is unread and must change; a row already read must not report a
// change.
void TestArchiveGrid::setRead_data()
{
    QTest::addColumn<QVariant>("stored"); // GELESEN of the middle row
    QTest::addColumn<bool>("changes");

    QTest::newRow("unread") << QVariant(QStringLiteral("0")) << true;
    QTest::newRow("another text") << QVariant(QStringLiteral("ja")) << true;
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << true;
    QTest::newRow("read already") << QVariant(QStringLiteral("1")) << false;
}

// Marks the middle of three rows, so that a slip by one row in either direction would show in its
// neighbours.
void TestArchiveGrid::setRead()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, changes);

    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    QVERIFY(RawDb(dbPath()).insert({
        {3, QStringLiteral("2024-02-03"), QStringLiteral("Oben"), QStringLiteral("0"), QStringLiteral("a"),
         QStringLiteral("n")},
        {2, QStringLiteral("2024-02-02"), QStringLiteral("Mitte"), stored, QStringLiteral("b"), QStringLiteral("g")},
        {1, QStringLiteral("2024-02-01"), QStringLiteral("Unten"), QStringLiteral("0"), QStringLiteral("c"),
         QStringLiteral("p")},
    }));
    ArchiveFetcher fetcher;
    ArchiveGridModel model(fetcher);
    QCOMPARE(loadAll(model), QString());
    QVERIFY(readAllRows(model));
    QCOMPARE(model.cell(ArchiveGridModel::ColGelesen, 2), stored.toString());
    QCOMPARE(model.isRead(2), !changes);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The header, the first row past the end and a negative row: each is ignored without a signal.
    model.setRead(0);
    model.setRead(4);
    model.setRead(-1);
    QCOMPARE(changed.count(), 0);

    model.setRead(2);
    QCOMPARE(changed.count(), changes ? 1 : 0);
    if (changes) {
        const QModelIndex topLeft = changed.at(0).at(0).toModelIndex();
        const QModelIndex bottomRight = changed.at(0).at(1).toModelIndex();
        // Grid row 2 is model row 1. The signal covers all six columns of that row and no other
        // row.
        QCOMPARE(topLeft.row(), 1);
        QCOMPARE(bottomRight.row(), 1);
        QCOMPARE(topLeft.column(), 0);
        QCOMPARE(bottomRight.column(), 5);
    }
    QVERIFY(model.isRead(2));
    QCOMPARE(model.cell(ArchiveGridModel::ColGelesen, 2), QStringLiteral("1"));
    QCOMPARE(model.data(model.index(1, ArchiveGridModel::ColGelesen)).toString(), QStringLiteral("1"));
    // The rest of the row and the other rows stay.
    QCOMPARE(model.title(2), QStringLiteral("Mitte"));
    QCOMPARE(model.typeLetter(2), QLatin1Char('g'));
    QVERIFY(!model.isRead(1));
    QVERIFY(!model.isRead(3));
    QCOMPARE(model.cell(ArchiveGridModel::ColGelesen, 1), QStringLiteral("0"));

    // The row is read by now in every case, so a repeated call adds no signal.
    model.setRead(2);
    QCOMPARE(changed.count(), changes ? 1 : 0);
}

// Written out instead of a QTEST macro because the locale must be in the environment before the
// application object exists and the system locale is first asked for. The model needs no window,
// so a QCoreApplication is enough.
int main(int argc, char *argv[])
{
    // Dates are shown in the user's short format; run with a known one.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QCoreApplication app(argc, argv);
    TestArchiveGrid test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archivegrid.moc"
