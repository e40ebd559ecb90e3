#include "models/archivegrid.h"
#include "archive/archivestore.h"

#include <QAtomicInt>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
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

const QStringList HeaderTexts{QStringLiteral("Datum"), QStringLiteral("News Meldung"), QStringLiteral("Gelesen"),
                              QStringLiteral("Link"),  QStringLiteral("Typ"),          QStringLiteral("NewsID")};

// One archive row as written to the file; a null QVariant writes NULL.
struct Stored
{
    int id;
    QVariant datum, meldung, gelesen, link, typ;
};

// A plain second connection that writes the archive file behind the store's back.
class RawDb
{
public:
    explicit RawDb(const QString &path)
        : m_name(QStringLiteral("raw-%1").arg(counter().fetchAndAddRelaxed(1)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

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
        return exec(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")) && ok;
    }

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

QString shortDate(int y, int m, int d)
{
    return QLocale::system().toString(QDate(y, m, d), QLocale::ShortFormat);
}

// A-Z lowered, nothing else: how the grid compares titles.
QByteArray lowerAscii(QByteArray text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
    return text;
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
    void reloadReplaces();
    void loadKeepsRowsBeforeDamage();
    void setRead_data();
    void setRead();
    void matchingRows_data();
    void matchingRows();
    void matchingRowsOverManyBlocks();

private:
    enum StoreState { EmptyArchive, NeverOpened, ClosedAfterLoad };

    QString dbPath() const { return m_dir->filePath(QStringLiteral("data/archiv.sqlite")); }
    // An open store on the test file (null when it does not open).
    std::unique_ptr<ArchiveStore> openStore();
    // Rows with one date; the first title gets the highest id, so grid order is list order.
    bool storeTitles(const QStringList &titles, const QString &link = QStringLiteral("https://www.heise.de/linux/x.html"));

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArchiveGrid::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestArchiveGrid::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<ArchiveStore> TestArchiveGrid::openStore()
{
    auto store = std::make_unique<ArchiveStore>();
    ArchiveSettings settings;
    settings.dataSource = dbPath();
    store->setSettings(settings);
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
    for (int i = 0; i < titles.size(); ++i)
        rows << Stored{int(titles.size() - i), QStringLiteral("2024-05-02"),
                       titles[i].isNull() ? QStringLiteral("") : titles[i], QStringLiteral("0"), link, QStringLiteral("n")};
    return RawDb(dbPath()).insert(rows);
}

void TestArchiveGrid::onlyHeader_data()
{
    QTest::addColumn<int>("state");

    QTest::newRow("empty archive") << int(EmptyArchive);
    QTest::newRow("store never opened") << int(NeverOpened);
    QTest::newRow("store closed after a load") << int(ClosedAfterLoad);
}

void TestArchiveGrid::onlyHeader()
{
    QFETCH(int, state);

    std::unique_ptr<ArchiveStore> store = state == NeverOpened ? std::make_unique<ArchiveStore>() : openStore();
    QVERIFY(store);
    ArchiveGridModel model;
    if (state == ClosedAfterLoad) {
        QVERIFY(storeTitles({QStringLiteral("Alt"), QStringLiteral("Älter")}));
        QVERIFY(model.load(*store));
        QCOMPARE(model.RowCount(), 3);
        store->close();
    }

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QString error = QStringLiteral("unberührt");
    QVERIFY(model.load(*store, &error));
    QCOMPARE(error, QStringLiteral("unberührt"));
    QCOMPARE(reset.count(), 1);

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
    QVERIFY(model.title(0).isEmpty());
    QVERIFY(model.link(1).isEmpty());
    QVERIFY(!model.isRead(1));
    QCOMPARE(model.typeLetter(1), QChar());
    QCOMPARE(model.newsId(1), 0);
    QVERIFY(!model.indexForGridRow(1).isValid());
    QCOMPARE(model.matchingRows({}), QList<int>());
    QCOMPARE(model.matchingRows({QByteArrayLiteral("alt")}), QList<int>());

    // Asked directly, a closed store says so.
    struct Sink : ArchiveStore::RowSink
    {
        int rows = 0;
        void row(const ArchiveStore::RawRow &) override { ++rows; }
    } sink;
    error.clear();
    QCOMPARE(store->readAllRows(sink, &error), state == EmptyArchive);
    QCOMPARE(error.isEmpty(), state == EmptyArchive);
    QCOMPARE(sink.rows, 0);
}

void TestArchiveGrid::loadOrderAndColumns()
{
    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    const QVariant null;
    QVERIFY(RawDb(dbPath()).insert({
        {1, QStringLiteral("2024-01-05"), QStringLiteral("Januar A"), QStringLiteral("1"), QStringLiteral("heise.de/a"), QStringLiteral("n")},
        {2, QStringLiteral("2025-03-17"), QStringLiteral("März: Übersicht „2025“"), QStringLiteral("0"), QStringLiteral("https://golem.de/m?x=ä"), QStringLiteral("g")},
        {3, QStringLiteral("2024-01-05"), QStringLiteral("Januar B"), QStringLiteral("0"), null, null},
        {4, QStringLiteral("2023-12-31"), QStringLiteral("Silvester"), QStringLiteral("0"), QStringLiteral("x"), QStringLiteral("p")},
        {5, null, QStringLiteral("Ohne Datum"), QStringLiteral("1"), QStringLiteral("y"), QStringLiteral("c")},
        {6, QStringLiteral("2024-13-01"), QStringLiteral("Monat 13"), QStringLiteral("ja"), QStringLiteral("z"), QStringLiteral("ü")},
        {7, QStringLiteral("gestern"), QStringLiteral("Zwei Buchstaben"), QStringLiteral(""), QStringLiteral("w"), QStringLiteral("ab")},
        {9, QStringLiteral("2024-01-05"), QStringLiteral(""), QStringLiteral("0"), QStringLiteral("v"), QStringLiteral("s")},
    }));

    ArchiveGridModel model;
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QString error;
    QVERIFY2(model.load(*store, &error), qPrintable(error));
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);

    // Datum, Meldung, Gelesen, Link, Typ, NewsID; newest first, then the higher id.
    const QList<QStringList> expected{
        {QStringLiteral("gestern"), QStringLiteral("Zwei Buchstaben"), QString(), QStringLiteral("w"), QStringLiteral("ab"), QStringLiteral("7")},
        {shortDate(2025, 3, 17), QStringLiteral("März: Übersicht „2025“"), QStringLiteral("0"), QStringLiteral("https://golem.de/m?x=ä"), QStringLiteral("g"), QStringLiteral("2")},
        {QStringLiteral("2024-13-01"), QStringLiteral("Monat 13"), QStringLiteral("ja"), QStringLiteral("z"), QStringLiteral("ü"), QStringLiteral("6")},
        {shortDate(2024, 1, 5), QString(), QStringLiteral("0"), QStringLiteral("v"), QStringLiteral("s"), QStringLiteral("9")},
        {shortDate(2024, 1, 5), QStringLiteral("Januar B"), QStringLiteral("0"), QString(), QString(), QStringLiteral("3")},
        {shortDate(2024, 1, 5), QStringLiteral("Januar A"), QStringLiteral("1"), QStringLiteral("heise.de/a"), QStringLiteral("n"), QStringLiteral("1")},
        {shortDate(2023, 12, 31), QStringLiteral("Silvester"), QStringLiteral("0"), QStringLiteral("x"), QStringLiteral("p"), QStringLiteral("4")},
        {QString(), QStringLiteral("Ohne Datum"), QStringLiteral("1"), QStringLiteral("y"), QStringLiteral("c"), QStringLiteral("5")},
    };
    QCOMPARE(model.RowCount(), expected.size() + 1);
    QCOMPARE(model.rowCount(), expected.size());
    for (int r = 1; r <= expected.size(); ++r) {
        const QStringList &row = expected[r - 1];
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(model.cell(c, r), row[c]);
            QCOMPARE(model.data(model.index(r - 1, c)).toString(), row[c]);
        }
        QCOMPARE(model.title(r), row[ArchiveGridModel::ColMeldung]);
        QCOMPARE(model.link(r), row[ArchiveGridModel::ColLink]);
        QCOMPARE(model.isRead(r), row[ArchiveGridModel::ColGelesen] == QStringLiteral("1"));
        QCOMPARE(model.newsId(r), row[ArchiveGridModel::ColNewsId].toInt());
        const QString typ = row[ArchiveGridModel::ColTyp];
        QCOMPARE(model.typeLetter(r), typ.isEmpty() ? QChar() : typ.front());
        const QModelIndex index = model.indexForGridRow(r);
        QCOMPARE(index.row(), r - 1);
        QCOMPARE(ArchiveGridModel::gridRow(index), r);
    }
    // The user's short format, here the German one this test runs with.
    QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
    QCOMPARE(model.cell(ArchiveGridModel::ColDatum, 2), QStringLiteral("17.03.25"));

    const int past = expected.size() + 1;
    QCOMPARE(model.cell(ArchiveGridModel::ColMeldung, past), QString());
    QCOMPARE(model.cell(ArchiveGridModel::ColNewsId, -1), QString());
    QCOMPARE(model.newsId(past), 0);
    QVERIFY(!model.isRead(past));
    QVERIFY(!model.indexForGridRow(past).isValid());
    QVERIFY(!model.indexForGridRow(0).isValid());
    QCOMPARE(ArchiveGridModel::gridRow(QModelIndex()), 0);
    QCOMPARE(model.data(model.index(0, 1), Qt::EditRole), QVariant());
}

void TestArchiveGrid::reloadReplaces()
{
    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    QVERIFY(storeTitles({QStringLiteral("Zweite"), QStringLiteral("Erste")}));
    ArchiveGridModel model;
    QVERIFY(model.load(*store));
    QCOMPARE(model.RowCount(), 3);

    QVERIFY(store->ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Neu von heute"), QStringLiteral("golem.de/n")));
    QVERIFY(RawDb(dbPath()).exec(QStringLiteral("delete from MELDUNGEN where NEWSID = 1")));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(model.load(*store));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(model.RowCount(), 3);
    QCOMPARE(model.title(1), QStringLiteral("Neu von heute"));
    QCOMPARE(model.cell(ArchiveGridModel::ColDatum, 1), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    QCOMPARE(model.typeLetter(1), QLatin1Char('g'));
    QCOMPARE(model.newsId(1), 3);
    QCOMPARE(model.title(2), QStringLiteral("Zweite"));
    QCOMPARE(model.newsId(2), 2);

    model.clear();
    QCOMPARE(model.RowCount(), 1);
    QCOMPARE(model.cell(0, 0), HeaderTexts[0]);
    QCOMPARE(reset.count(), 2);
}

void TestArchiveGrid::loadKeepsRowsBeforeDamage()
{
    // Three years of headlines, then one table page in the middle overwritten
    // while the archive is open (a file damaged before refuses to open).
    const int count = 3000;
    {
        QList<Stored> rows;
        for (int i = 1; i <= count; ++i)
            rows << Stored{i, QDate(2022, 1, 1).addDays(i * 1095 / count).toString(Qt::ISODate),
                           QStringLiteral("Meldung %1 mit einem recht langen Titel, wie ihn Redaktionen gern schreiben").arg(i),
                           QStringLiteral("0"), QStringLiteral("www.heise.de/newsticker/meldung/%1.html").arg(i),
                           QStringLiteral("n")};
        QVERIFY(openStore()); // the schema
        RawDb raw(dbPath());
        QVERIFY(raw.insert(rows));
        QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    ArchiveGridModel model;
    {
        std::unique_ptr<ArchiveStore> store = openStore();
        QVERIFY(store);
        QVERIFY(model.load(*store));
        QCOMPARE(model.RowCount(), count + 1);
    }
    qint64 page = 0;
    {
        RawDb raw(dbPath());
        const QList<qint64> leaves = raw.column(
            QStringLiteral("select pageno from dbstat where name = 'MELDUNGEN' and pagetype = 'leaf' order by path"));
        if (leaves.size() < 10)
            QSKIP("SQLite ohne die Tabelle dbstat");
        page = leaves.at(leaves.size() / 2);
    }
    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    {
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek((page - 1) * 4096));
        QCOMPARE(file.write(QByteArray(4096, '\xA5')), qint64(4096));
    }

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QString error;
    QVERIFY(!model.load(*store, &error));
    QVERIFY2(!error.isEmpty(), "kein Fehlertext");
    QCOMPARE(reset.count(), 1);
    // The newest rows came through, in order; the earlier load is gone.
    const int delivered = model.RowCount() - 1;
    QVERIFY2(delivered > 0 && delivered < count, qPrintable(QString::number(delivered)));
    for (int r = 1; r <= delivered; ++r) {
        const int id = count - r + 1;
        QCOMPARE(model.newsId(r), id);
        QVERIFY(model.title(r).startsWith(QStringLiteral("Meldung %1 ").arg(id)));
        QCOMPARE(model.link(r), QStringLiteral("www.heise.de/newsticker/meldung/%1.html").arg(id));
    }
    QCOMPARE(model.cell(ArchiveGridModel::ColNewsId, delivered + 1), QString());
}

void TestArchiveGrid::setRead_data()
{
    QTest::addColumn<QVariant>("stored"); // GELESEN of the middle row
    QTest::addColumn<bool>("changes");

    QTest::newRow("unread") << QVariant(QStringLiteral("0")) << true;
    QTest::newRow("another text") << QVariant(QStringLiteral("ja")) << true;
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << true;
    QTest::newRow("read already") << QVariant(QStringLiteral("1")) << false;
}

void TestArchiveGrid::setRead()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, changes);

    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    QVERIFY(RawDb(dbPath()).insert({
        {3, QStringLiteral("2024-02-03"), QStringLiteral("Oben"), QStringLiteral("0"), QStringLiteral("a"), QStringLiteral("n")},
        {2, QStringLiteral("2024-02-02"), QStringLiteral("Mitte"), stored, QStringLiteral("b"), QStringLiteral("g")},
        {1, QStringLiteral("2024-02-01"), QStringLiteral("Unten"), QStringLiteral("0"), QStringLiteral("c"), QStringLiteral("p")},
    }));
    ArchiveGridModel model;
    QVERIFY(model.load(*store));
    QCOMPARE(model.cell(ArchiveGridModel::ColGelesen, 2), stored.toString());
    QCOMPARE(model.isRead(2), !changes);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRead(0);
    model.setRead(4);
    model.setRead(-1);
    QCOMPARE(changed.count(), 0);

    model.setRead(2);
    QCOMPARE(changed.count(), changes ? 1 : 0);
    if (changes) {
        const QModelIndex topLeft = changed.at(0).at(0).toModelIndex();
        const QModelIndex bottomRight = changed.at(0).at(1).toModelIndex();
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

    model.setRead(2);
    QCOMPARE(changed.count(), changes ? 1 : 0);
}

void TestArchiveGrid::matchingRows_data()
{
    QTest::addColumn<QStringList>("titles");          // in grid order
    QTest::addColumn<QList<QByteArray>>("terms");
    QTest::addColumn<QStringList>("expected");        // matching titles in grid order

    const QStringList linux{QStringLiteral("Linux 6.9 erschienen"), QStringLiteral("Windows 11"),
                            QStringLiteral("neues von linux"), QStringLiteral("LINUX-Kernel"), QStringLiteral("Lin ux getrennt"),
                            QStringLiteral("Kernel ohne L1nux")};
    QTest::newRow("letter case") << linux << QList<QByteArray>{"linux"}
                                 << QStringList{linux[0], linux[2], linux[3]};
    QTest::newRow("no terms: every row") << linux << QList<QByteArray>{} << linux;
    QTest::newRow("an empty term hinders nothing") << linux << QList<QByteArray>{"", "kernel"}
                                                   << QStringList{linux[3], linux[5]};
    QTest::newRow("no hit") << linux << QList<QByteArray>{"macos"} << QStringList{};

    const QStringList umlauts{QStringLiteral("Ärger im Netz"), QStringLiteral("ärgerlich"), QStringLiteral("ÄRGER"),
                              QStringLiteral("Aerger"), QStringLiteral("STRAßE"), QStringLiteral("Straße")};
    QTest::newRow("upper-case umlaut only as typed") << umlauts << QList<QByteArray>{QStringLiteral("Ä").toUtf8()}
                                                     << QStringList{umlauts[0], umlauts[2]};
    QTest::newRow("lower-case umlaut only as typed") << umlauts << QList<QByteArray>{QStringLiteral("ä").toUtf8()}
                                                     << QStringList{umlauts[1]};
    QTest::newRow("ASCII around an umlaut lowered") << umlauts << QList<QByteArray>{QStringLiteral("ärger").toUtf8()}
                                                    << QStringList{umlauts[1]};
    QTest::newRow("ß stays, the letters around it are lowered") << umlauts << QList<QByteArray>{QStringLiteral("straße").toUtf8()}
                                                                << QStringList{umlauts[4], umlauts[5]};

    const QStringList words{QStringLiteral("Microsoft Patchday im Mai"), QStringLiteral("Sicherheitsupdate für Router"),
                            QStringLiteral("Patchday bei Microsoft"), QStringLiteral("Unsicherheit bei Microsoft"),
                            QStringLiteral("Microsoft ohne Patch"), QStringLiteral("Ein Patchday")};
    QTest::newRow("several terms anywhere") << words << QList<QByteArray>{"patchday", "microsoft"}
                                            << QStringList{words[0], words[2]};
    QTest::newRow("inside longer words") << words << QList<QByteArray>{"sicherheit"} << QStringList{words[1], words[3]};
    QTest::newRow("parts of words, several") << words << QList<QByteArray>{"cro", "atch", "ma"} << QStringList{words[0]};
    QTest::newRow("every term must hit") << words << QList<QByteArray>{"microsoft", "router"} << QStringList{};

    const QStringList single{QStringLiteral("Einzige Meldung")};
    QTest::newRow("single row found") << single << QList<QByteArray>{"meldung"} << single;
    QTest::newRow("single row, no terms") << single << QList<QByteArray>{} << single;
    QTest::newRow("single row, no hit") << single << QList<QByteArray>{"andere"} << QStringList{};

    // Neighbouring titles lie side by side in memory: nothing may run across.
    const QStringList split{QStringLiteral("Ende mit Lin"), QStringLiteral("ux am Anfang"), QString(),
                            QStringLiteral("Linux"), QString()};
    QTest::newRow("no hit across two titles") << split << QList<QByteArray>{"linux", "ende"} << QStringList{};
    QTest::newRow("terms in neighbouring titles") << split << QList<QByteArray>{"anfang", "ende"} << QStringList{};
    QTest::newRow("empty titles beside a hit") << split << QList<QByteArray>{"linux"} << QStringList{split[3]};
    QTest::newRow("empty titles without terms") << split << QList<QByteArray>{} << split;
    QTest::newRow("only the title is searched, not the link") << split << QList<QByteArray>{"heise"} << QStringList{};
}

void TestArchiveGrid::matchingRows()
{
    QFETCH(QStringList, titles);
    QFETCH(QList<QByteArray>, terms);
    QFETCH(QStringList, expected);

    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    QVERIFY(storeTitles(titles));
    ArchiveGridModel model;
    QVERIFY(model.load(*store));
    QCOMPARE(model.RowCount(), titles.size() + 1);
    for (int r = 1; r < model.RowCount(); ++r)
        QCOMPARE(model.title(r), titles[r - 1]);

    const QList<int> rows = model.matchingRows(terms);
    QStringList found;
    for (int r : rows) {
        QVERIFY(r >= 1 && r < model.RowCount());
        found << model.title(r);
    }
    QCOMPARE(found, expected);
    QVERIFY(std::is_sorted(rows.begin(), rows.end()));
}

void TestArchiveGrid::matchingRowsOverManyBlocks()
{
    // Some megabytes of titles, so the text is spread over several blocks,
    // and one title far longer than a block.
    const char *const words[] = {"Linux", "LINUX", "linux", "Kernel", "KERNEL", "Äpfel", "äpfel", "Straße",
                                 "Microsoft", "Patchday", "im", "Mai", "für", "Router", "Nr.", "x"};
    QRandomGenerator random(20240502);
    QStringList titles;
    for (int i = 0; i < 60000; ++i) {
        QStringList parts;
        const int n = int(random.bounded(9));
        for (int k = 0; k < n; ++k)
            parts << QString::fromUtf8(words[random.bounded(int(std::size(words)))]);
        parts << QString::number(i);
        titles << parts.join(QLatin1Char(' '));
    }
    const int longRow = 40000;
    titles[longRow] = QStringLiteral("Anfang ") + QString(1500000, QLatin1Char('a')) + QStringLiteral(" ZZZ-Ende");
    titles[longRow + 1] = QString();
    std::unique_ptr<ArchiveStore> store = openStore();
    QVERIFY(store);
    QVERIFY(storeTitles(titles));

    const QList<QList<QByteArray>> termSets{
        {"linux"},
        {"kernel", "linux"},
        {QStringLiteral("äpfel").toUtf8()},
        {QStringLiteral("Äpfel").toUtf8(), "mai"},
        {"zzz-ende"},
        {"anfang", "aaaa"},
        {"nr. 1"},
        {"59999"},
        {"x 1"},
    };
    ArchiveGridModel model;
    // The second round reloads into the memory of the first: fewer rows, another long title.
    for (int round = 1; round <= 2; ++round) {
        if (round == 2) {
            const int idOfLong = 10;
            const QString second = QStringLiteral("Zweiter Anfang ") + QString(2500000, QLatin1Char('a')) + QStringLiteral(" zzz-ende");
            RawDb raw(dbPath());
            QVERIFY(raw.exec(QStringLiteral("delete from MELDUNGEN where NEWSID % 3 = 0")));
            QVERIFY(raw.exec(QStringLiteral("update MELDUNGEN set MELDUNG = ? where NEWSID = ?"), {second, idOfLong}));
            QStringList kept;
            for (int i = 0; i < titles.size(); ++i) {
                const int id = int(titles.size()) - i;
                if (id % 3 != 0)
                    kept << (id == idOfLong ? second : titles[i]);
            }
            titles = kept;
        }
        QVERIFY(model.load(*store));
        QCOMPARE(model.RowCount(), titles.size() + 1);
        for (int r = 1; r < model.RowCount(); ++r)
            QCOMPARE(model.title(r), titles[r - 1]);

        QList<QByteArray> lowered;
        for (const QString &title : titles)
            lowered << lowerAscii(title.toUtf8());
        for (const QList<QByteArray> &terms : termSets) {
            QList<int> expected;
            for (int i = 0; i < lowered.size(); ++i) {
                bool all = true;
                for (const QByteArray &term : terms)
                    all = all && lowered[i].contains(term);
                if (all)
                    expected << i + 1;
            }
            QVERIFY(!expected.isEmpty());
            QCOMPARE(model.matchingRows(terms), expected);
        }
    }
}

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
