// The search window over a real headline list and a real archive file.
#include "models/archivegrid.h"
#include "archive/archivefetcher.h"
#include "archive/archivestore.h"
#include "windows/newssearch.h"
#include "models/searchresults.h"
#include "archive/searchterms.h"
#include "feeds/headlinegrid.h"
#include "kit/widgets.h"
#include "platform/onlinecheck.h"
#include "widgetlookup.h"

#include <QClipboard>
#include <QDate>
#include <QRandomGenerator>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace kivo;

namespace {

const QString Caption = QStringLiteral("KivoVorlix v 9.8.7.6");

// The main window's lists: real ones, and the archive file behind the grid.
struct MainLists
{
    // What the main window does when the search asks for a fresh archive grid.
    void reloadArchive()
    {
        if (store.isOpen())
            archive.load(settings);
        else
            archive.clear();
    }

    HeadlineGridModel headlines;
    ArchiveFetcher fetcher;
    ArchiveGridModel archive{fetcher};
    ArchiveStore store;
    ArchiveSettings settings;
};

// Headline list, newest first as the ticker shows it.
const QStringList StandardHeadlines = {
    QStringLiteral("Linux-Kernel 6.1 erschienen"),
    QStringLiteral("ÄRGER UM KERNELPATCHES"),
    QStringLiteral("Äpfel und Birnen"),
    QStringLiteral("Ärzte warnen vor Hitze"),
    QStringLiteral("Neuer Patch für den Kernel"),
    QStringLiteral("Wetter: äußerst heiß"),
    QStringLiteral("Patchday bei Microsoft"),
};
// Archived today, oldest first: the grid shows them in the reverse order.
const QStringList StandardArchive = {
    QStringLiteral("LINUX: Neue Distribution"),
    QStringLiteral("Kernel-Patch gegen Lücke"),
    QStringLiteral("Ärger mit dem Drucker"),
    QStringLiteral("Sport am Sonntag"),
};
// Archived years ago: last in the grid.
const QString OldArchive = QStringLiteral("Alte linux Meldung");

} // namespace

class TestNewsSearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void parseSearchTerms_data();
    void parseSearchTerms();
    void search_data();
    void search();
    void captionKeepsTheTextAsTyped();
    void everySearchReloadsTheArchive();
    void hitsOutliveTheArchiveGrid();
    void heightGrowsPerHitUpTo600_data();
    void heightGrowsPerHitUpTo600();
    void copyToClipboard_data();
    void copyToClipboard();
    void clickOpensTheHit_data();
    void clickOpensTheHit();
    void windowLayout();
    void showFromMainKeepsHits();
    void closingOnlyHides();
    void hitsAreTheLinearScan();
    void hitsComeAsTheyAreFound();
    void newSearchCancelsTheOneBefore();
    void hitNotYetReadStillCopiesAndOpens();

private:
    void openArchive();
    void fill(const QString &fixture);
    void setHeadlines(const QStringList &titles);
    void archiveToday(const QString &title);
    void archiveOld(const QString &title, int newsId);
    // `count` archive rows in one go, ids 1.., titles made by `title`.
    void archiveMany(int count, const std::function<QString(int)> &title);
    QStringList hitTitles() const;
    // Waits for the search to end and for the texts of every hit.
    bool waitForSearch();
    QPoint rowCentre(int row) const;
    QLineEdit *searchEdit() const { return testsupport::part<QLineEdit>(m_window.get(), "searchEdit"); }
    GlyphButton *searchButton() const { return testsupport::part<GlyphButton>(m_window.get(), "searchButton"); }
    GlyphButton *copyButton() const { return testsupport::part<GlyphButton>(m_window.get(), "copyButton"); }
    QTableView *hitTable() const { return testsupport::part<QTableView>(m_window.get(), "hitTable"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainLists> m_lists;
    std::unique_ptr<TfrmNewsSearch> m_window;
    std::unique_ptr<QSignalSpy> m_reloads;
    std::unique_ptr<QSignalSpy> m_opened;
    bool m_online = true;
    QMap<QString, QString> m_links;  // title -> link as stored
};

void TestNewsSearch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_online = true;
    OnlineCheck::setOverride([this] { return m_online; });
    m_lists = std::make_unique<MainLists>();
    m_window = std::make_unique<TfrmNewsSearch>(Caption, m_lists->headlines, m_lists->archive);
    // As the program connects it: directly, so the grid is reloaded before
    // the search goes on.
    connect(m_window.get(), &TfrmNewsSearch::archiveReloadRequested, m_window.get(),
            [this] { m_lists->reloadArchive(); }, Qt::DirectConnection);
    m_reloads = std::make_unique<QSignalSpy>(m_window.get(), &TfrmNewsSearch::archiveReloadRequested);
    m_opened = std::make_unique<QSignalSpy>(m_window.get(), &TfrmNewsSearch::linkChosen);
    m_links.clear();
}

void TestNewsSearch::cleanup()
{
    m_opened.reset();
    m_reloads.reset();
    m_window.reset();
    m_lists.reset();
    m_dir.reset();
    OnlineCheck::setOverride({});
}

void TestNewsSearch::openArchive()
{
    ArchiveSettings settings;
    settings.dataSource = m_dir->filePath(QStringLiteral("archiv.sqlite"));
    m_lists->settings = settings;
    m_lists->store.setSettings(settings);
    QString error;
    QVERIFY2(m_lists->store.open(&error), qPrintable(error));
}

void TestNewsSearch::setHeadlines(const QStringList &titles)
{
    QStringList links;
    for (int i = 0; i < titles.size(); ++i) {
        const QString link = QStringLiteral("http://127.0.0.1/news/%1.html").arg(i + 1);
        links.append(link);
        m_links.insert(titles.at(i), link);
    }
    m_lists->headlines.setContent(QStringLiteral("News Meldungen"), titles, links, true);
}

void TestNewsSearch::archiveToday(const QString &title)
{
    const QString link = QStringLiteral("http://127.0.0.1/archiv/%1.html").arg(m_links.size() + 1);
    QVERIFY(m_lists->store.ArchiveHeadline(QLatin1Char('H'), title, link));
    m_links.insert(title, link);
}

void TestNewsSearch::archiveOld(const QString &title, int newsId)
{
    const QString link = QStringLiteral("http://127.0.0.1/alt/%1.html").arg(newsId);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("archiv.sqlite")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        query.prepare(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                     "values (?, ?, ?, '0', 'G', '2001-02-03')"));
        query.addBindValue(newsId);
        query.addBindValue(title);
        query.addBindValue(link);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    m_links.insert(title, link);
}

// "standard": seven headlines, four archived today and one old one.
// "single": one headline row and one archive row.
// "disconnected": the standard headlines, the archive file exists but is closed.
void TestNewsSearch::fill(const QString &fixture)
{
    openArchive();
    if (fixture == QLatin1String("single")) {
        setHeadlines({QStringLiteral("Einzige Meldung")});
        archiveToday(QStringLiteral("Einziger Eintrag"));
        return;
    }
    setHeadlines(StandardHeadlines);
    for (const QString &title : StandardArchive)
        archiveToday(title);
    archiveOld(OldArchive, 1000);
    if (fixture == QLatin1String("disconnected"))
        m_lists->store.close();
}

QStringList TestNewsSearch::hitTitles() const
{
    QStringList titles;
    const SearchResultModel &results = m_window->results();
    for (int row = 0; row < results.hitCount(); ++row)
        titles.append(results.title(row));
    return titles;
}

bool TestNewsSearch::waitForSearch()
{
    const SearchResultModel &results = m_window->results();
    const auto done = [&] {
        if (m_window->isSearching())
            return false;
        bool all = true;
        for (int row = 0; row < results.hitCount(); ++row) {
            results.title(row);   // asks for its texts
            all = all && results.hasTexts(row);
        }
        return all;
    };
    return QTest::qWaitFor(done, 10000);
}

QPoint TestNewsSearch::rowCentre(int row) const
{
    return hitTable()->visualRect(m_window->results().index(row, 0)).center();
}

void TestNewsSearch::archiveMany(int count, const std::function<QString(int)> &title)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("archiv.sqlite")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("BEGIN")));
        QVERIFY(query.prepare(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                             "values (?, ?, ?, '0', 'n', ?)")));
        for (int id = 1; id <= count; ++id) {
            query.bindValue(0, id);
            query.bindValue(1, title(id));
            query.bindValue(2, QStringLiteral("http://127.0.0.1/viele/%1.html").arg(id));
            query.bindValue(3, QDate(2020, 1, 1).addDays(id / 50).toString(Qt::ISODate));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

void TestNewsSearch::hitsAreTheLinearScan()
{
    // Titles from a few awkward words; every search is checked against a
    // plain scan of every archived row, one title after another.
    const QStringList words{QStringLiteral("Linux"), QStringLiteral("LINUX"), QStringLiteral("linux"),
                            QStringLiteral("Kernel"), QStringLiteral("Äpfel"), QStringLiteral("äpfel"),
                            QStringLiteral("Straße"), QStringLiteral("Patchday"), QStringLiteral("für"),
                            QStringLiteral("Nr."), QStringLiteral("x")};
    QRandomGenerator random(20241216);
    openArchive();
    setHeadlines({QStringLiteral("Linux im Kopf"), QStringLiteral("Äpfel im Korb")});
    archiveMany(4000, [&](int id) {
        QStringList parts;
        const int n = int(random.bounded(7));
        for (int k = 0; k < n; ++k)
            parts << words[random.bounded(int(words.size()))];
        parts << QString::number(id);
        return parts.join(QLatin1Char(' '));
    });
    QStringList archived;
    QVERIFY(m_lists->store.listAll([&archived](const ArchiveRow &row) { archived << row.MELDUNG; }));
    QCOMPARE(archived.size(), 4000);

    for (const QString &text : {QStringLiteral("linux"), QStringLiteral("KERNEL linux"), QStringLiteral("äpfel"),
                                QStringLiteral("Äpfel nr. 1"), QStringLiteral("x 1"), QStringLiteral("straße 39")}) {
        searchEdit()->setText(text);
        searchButton()->click();
        QVERIFY(waitForSearch());
        const QStringList terms = ParseSearchTerms(text);
        QStringList expected;
        for (const QString &title : {QStringLiteral("Linux im Kopf"), QStringLiteral("Äpfel im Korb")}) {
            if (titleMatches(title, terms))
                expected << title;
        }
        for (const QString &title : std::as_const(archived)) {
            if (titleMatches(title, terms))
                expected << title;
        }
        QVERIFY2(expected.size() > 2, qPrintable(text));
        QCOMPARE(hitTitles(), expected);
        QCOMPARE(m_window->windowTitle(),
                 Caption + QStringLiteral(" - %1 Suchergebnisse für ").arg(expected.size()) + text);
    }
}

void TestNewsSearch::hitsComeAsTheyAreFound()
{
    openArchive();
    setHeadlines({QStringLiteral("Meldung aus der Liste")});
    archiveMany(3000, [](int id) { return QStringLiteral("Meldung %1").arg(id); });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QSignalSpy finished(m_window.get(), &TfrmNewsSearch::searchFinished);
    QList<int> counts;   // hits in the table each time it grew
    const SearchResultModel &results = m_window->results();
    connect(&results, &QAbstractItemModel::rowsInserted, this, [&] { counts << results.hitCount(); });
    connect(&results, &QAbstractItemModel::modelReset, this, [&] { counts << results.hitCount(); });

    m_window->setWindowTitle(QStringLiteral("vorher"));
    searchEdit()->setText(QStringLiteral("meldung"));
    searchButton()->click();
    // The headline list's hit is there at once, the archive's follow; the
    // caption tells the count once all are in.
    QCOMPARE(results.hitCount(), 1);
    QVERIFY(m_window->isSearching());
    QVERIFY(m_window->cursor().shape() == Qt::BusyCursor);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("vorher"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!m_window->isSearching());
    QVERIFY(m_window->cursor().shape() != Qt::BusyCursor);
    QCOMPARE(results.hitCount(), 3001);
    QVERIFY2(counts.size() >= 3, qPrintable(QString::number(counts.size())));
    QCOMPARE(counts.first(), 1);
    QVERIFY(counts.at(1) > 1 && counts.at(1) <= 1 + 256);
    QCOMPARE(counts.last(), 3001);
    QCOMPARE(m_window->windowTitle(), Caption + QStringLiteral(" - 3001 Suchergebnisse für meldung"));
    QCOMPARE(m_window->frameGeometry().height(), 603);
}

void TestNewsSearch::newSearchCancelsTheOneBefore()
{
    openArchive();
    setHeadlines({QStringLiteral("Erste Meldung")});
    archiveMany(20000, [](int id) { return QStringLiteral("Archiv %1").arg(id); });
    QSignalSpy finished(m_window.get(), &TfrmNewsSearch::searchFinished);
    // Every row, then at once one row: only the second search counts.
    searchEdit()->setText(QString());
    searchButton()->click();
    QVERIFY(m_window->isSearching());
    searchEdit()->setText(QStringLiteral("archiv 19999"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QTest::qWait(200);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(hitTitles(), QStringList{QStringLiteral("Archiv 19999")});
    QCOMPARE(m_window->windowTitle(), Caption + QStringLiteral(" - 1 Suchergebnisse für archiv 19999"));
    QCOMPARE(m_window->frameGeometry().height(), 93 + 17);
}

void TestNewsSearch::hitNotYetReadStillCopiesAndOpens()
{
    openArchive();
    setHeadlines({QStringLiteral("Erste Meldung")});
    archiveMany(5000, [](int id) { return QStringLiteral("Archiv %1").arg(id); });
    searchEdit()->setText(QStringLiteral("archiv"));
    searchButton()->click();
    QTRY_VERIFY(!m_window->isSearching());
    // Far below what the table has shown: its texts have not been read.
    const int row = 4000;
    QVERIFY(!m_window->results().hasTexts(row));
    hitTable()->selectRow(row);
    copyButton()->click();
    const int id = 5000 - row;   // newest first, and no headline is a hit
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("KivoVorlix Meldung: Archiv %1.  http://127.0.0.1/viele/%1.html").arg(id));
    m_window->resultGridMouseDown();
    QCOMPARE(m_opened->size(), 1);
    QCOMPARE(m_opened->first().first().toString(), QStringLiteral("http://127.0.0.1/viele/%1.html").arg(id));
}

void TestNewsSearch::parseSearchTerms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("terms");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("only blanks") << QStringLiteral("     ") << QStringList();
    QTest::newRow("only controls") << QStringLiteral("\t\r\n\x01") << QStringList();
    QTest::newRow("one word lowered") << QStringLiteral("LiNuX") << QStringList{QStringLiteral("linux")};
    QTest::newRow("blanks around and between")
        << QStringLiteral("   Kernel    PATCH  ") << QStringList{QStringLiteral("kernel"), QStringLiteral("patch")};
    QTest::newRow("tab stays in the word")
        << QStringLiteral("Linux\tKernel x") << QStringList{QStringLiteral("linux\tkernel"), QStringLiteral("x")};
    QTest::newRow("controls at both ends trimmed")
        << QStringLiteral("\t\n\x01Linux\r\x1f") << QStringList{QStringLiteral("linux")};
    QTest::newRow("umlauts folded")
        << QStringLiteral("Ärger ÄÖÜ äöü ß") << QStringList{QStringLiteral("ärger"), QStringLiteral("äöü"),
                                                            QStringLiteral("äöü"), QStringLiteral("ß")};
    QTest::newRow("every script folded") << QStringLiteral("ÉCOLE ΣΟΦΙΑ")
                                         << QStringList{QStringLiteral("école"), QStringLiteral("σοφια")};
    QTest::newRow("DEL is no blank") << QStringLiteral("\x7fWort") << QStringList{QStringLiteral("\x7fwort")};
    QTest::newRow("no-break space joins")
        << QStringLiteral("a\u00a0B c") << QStringList{QStringLiteral("a\u00a0b"), QStringLiteral("c")};
}

void TestNewsSearch::parseSearchTerms()
{
    QFETCH(QString, text);
    QFETCH(QStringList, terms);
    QCOMPARE(ParseSearchTerms(text), terms);
}

void TestNewsSearch::search_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // The archive grid's order: today's rows newest first, then the old one.
    const QStringList everything = StandardHeadlines
        + QStringList{StandardArchive.at(3), StandardArchive.at(2), StandardArchive.at(1), StandardArchive.at(0),
                      OldArchive};
    const QStringList linux = {StandardHeadlines.at(0), StandardArchive.at(0), OldArchive};

    QTest::newRow("Linux") << "standard" << QStringLiteral("Linux") << linux;
    QTest::newRow("linux") << "standard" << QStringLiteral("linux") << linux;
    QTest::newRow("LINUX with blanks") << "standard" << QStringLiteral("  LINUX ") << linux;
    const QStringList withA = {StandardHeadlines.at(1), StandardHeadlines.at(2), StandardHeadlines.at(3),
                               StandardHeadlines.at(5), StandardArchive.at(2)};
    QTest::newRow("Ä finds both") << "standard" << QStringLiteral("Ä") << withA;
    QTest::newRow("ä finds both") << "standard" << QStringLiteral("ä") << withA;
    QTest::newRow("ÄRGER finds Ärger") << "standard" << QStringLiteral("ÄRGER")
                                      << QStringList{StandardHeadlines.at(1), StandardArchive.at(2)};
    QTest::newRow("ü in list and archive") << "standard" << QStringLiteral("ü")
                                          << QStringList{StandardHeadlines.at(4), StandardArchive.at(1)};
    QTest::newRow("kernel patch inside words")
        << "standard" << QStringLiteral("kernel patch")
        << QStringList{StandardHeadlines.at(1), StandardHeadlines.at(4), StandardArchive.at(1)};
    QTest::newRow("patch kernel, other order")
        << "standard" << QStringLiteral("PATCH   Kernel")
        << QStringList{StandardHeadlines.at(1), StandardHeadlines.at(4), StandardArchive.at(1)};
    QTest::newRow("tab is part of the word") << "standard" << QStringLiteral("linux\tkernel") << QStringList();
    QTest::newRow("no hit") << "standard" << QStringLiteral("Fußball") << QStringList();
    QTest::newRow("empty lists everything") << "standard" << QString() << everything;
    QTest::newRow("blanks list everything") << "standard" << QStringLiteral("    ") << everything;
    QTest::newRow("one row each, all") << "single" << QString()
                                       << QStringList{QStringLiteral("Einzige Meldung"),
                                                      QStringLiteral("Einziger Eintrag")};
    QTest::newRow("one row each, word") << "single" << QStringLiteral("einzig")
                                        << QStringList{QStringLiteral("Einzige Meldung"),
                                                       QStringLiteral("Einziger Eintrag")};
    QTest::newRow("one row each, archive only") << "single" << QStringLiteral("eintrag")
                                                << QStringList{QStringLiteral("Einziger Eintrag")};
    QTest::newRow("not connected: headlines only") << "disconnected" << QStringLiteral("linux")
                                                   << QStringList{StandardHeadlines.at(0)};
    QTest::newRow("not connected: everything") << "disconnected" << QString() << StandardHeadlines;
}

void TestNewsSearch::search()
{
    QFETCH(QString, fixture);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    fill(fixture);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    searchEdit()->setText(text);
    QTest::keyClick(searchEdit(), Qt::Key_Return);
    QVERIFY(waitForSearch());

    QCOMPARE(m_reloads->size(), 1);
    QCOMPARE(hitTitles(), expected);
    const SearchResultModel &results = m_window->results();
    for (int row = 0; row < results.hitCount(); ++row)
        QCOMPARE(results.link(row), m_links.value(results.title(row)));
    QCOMPARE(results.columnCount(), 2);
    QCOMPARE(results.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" Suchergebnisse:"));
    if (expected.isEmpty()) {
        // The header and one empty row.
        QCOMPARE(results.rowCount(), 1);
        QCOMPARE(results.data(results.index(0, 0)).toString(), QString());
        QCOMPARE(results.data(results.index(0, 1)).toString(), QString());
    } else {
        QCOMPARE(results.rowCount(), expected.size());
        QCOMPARE(results.data(results.index(0, 0)).toString(), expected.first());
        QCOMPARE(results.data(results.index(0, 1)).toString(), m_links.value(expected.first()));
    }
    QCOMPARE(m_window->frameGeometry().height(), 93 + 17 * int(expected.size()));
    QCOMPARE(m_window->windowTitle(), Caption + QStringLiteral(" - %1 Suchergebnisse für ").arg(expected.size()) + text);
}

void TestNewsSearch::captionKeepsTheTextAsTyped()
{
    fill(QStringLiteral("standard"));
    searchEdit()->setText(QStringLiteral("  Linux  "));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("KivoVorlix v 9.8.7.6 - 3 Suchergebnisse für   Linux  "));
}

void TestNewsSearch::everySearchReloadsTheArchive()
{
    fill(QStringLiteral("standard"));
    searchEdit()->setText(QStringLiteral("drucker"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(hitTitles(), QStringList{StandardArchive.at(2)});

    archiveToday(QStringLiteral("Neuer Drucker vorgestellt"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(m_reloads->size(), 2);
    // The earlier hits are replaced, not added to.
    QCOMPARE(hitTitles(), (QStringList{QStringLiteral("Neuer Drucker vorgestellt"), StandardArchive.at(2)}));
}

void TestNewsSearch::hitsOutliveTheArchiveGrid()
{
    fill(QStringLiteral("standard"));
    searchEdit()->setText(QStringLiteral("e"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    const QStringList before = hitTitles();
    QVERIFY(before.contains(OldArchive));
    QStringList links;
    for (int row = 0; row < m_window->results().hitCount(); ++row)
        links.append(m_window->results().link(row));

    // The main window rebuilds its grids later on; the hits stay as they were.
    m_lists->archive.clear();
    m_lists->headlines.setContent(QStringLiteral("News Meldungen"), {QStringLiteral("Anderes")},
                                  {QStringLiteral("http://127.0.0.1/anders")}, true);
    QCOMPARE(hitTitles(), before);
    for (int row = 0; row < links.size(); ++row)
        QCOMPARE(m_window->results().link(row), links.at(row));
}

void TestNewsSearch::heightGrowsPerHitUpTo600_data()
{
    QTest::addColumn<int>("headlineHits");
    QTest::addColumn<int>("archiveHits");
    QTest::addColumn<int>("height");

    QTest::newRow("none") << 0 << 0 << 93;
    QTest::newRow("one headline") << 1 << 0 << 110;
    QTest::newRow("one archived") << 0 << 1 << 110;
    QTest::newRow("29: last step below 600") << 20 << 9 << 586;
    QTest::newRow("30: first height over 600") << 15 << 15 << 603;
    QTest::newRow("31 stays") << 16 << 15 << 603;
    QTest::newRow("60 stays") << 10 << 50 << 603;
}

void TestNewsSearch::heightGrowsPerHitUpTo600()
{
    QFETCH(int, headlineHits);
    QFETCH(int, archiveHits);
    QFETCH(int, height);
    openArchive();
    QStringList headlines;
    for (int i = 1; i <= headlineHits; ++i)
        headlines << QStringLiteral("Treffer Meldung %1").arg(i) << QStringLiteral("Anderes %1").arg(i);
    setHeadlines(headlines);
    for (int i = 1; i <= archiveHits; ++i) {
        archiveToday(QStringLiteral("Treffer im Archiv %1").arg(i));
        archiveToday(QStringLiteral("Nichts %1").arg(i));
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const int width = m_window->frameGeometry().width();

    searchEdit()->setText(QStringLiteral("treffer"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(m_window->results().hitCount(), headlineHits + archiveHits);
    QCOMPARE(m_window->frameGeometry().height(), height);
    QCOMPARE(m_window->frameGeometry().width(), width);
}

void TestNewsSearch::copyToClipboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectRow");  // -1: nothing selected
    QTest::addColumn<QString>("clipboard");

    const QString before = QStringLiteral("vorher");
    QTest::newRow("headline hit")
        << QStringLiteral("kernel") << 1
        << QStringLiteral("KivoVorlix Meldung: ÄRGER UM KERNELPATCHES.  http://127.0.0.1/news/2.html");
    QTest::newRow("archive hit")
        << QStringLiteral("Ä") << 4
        << QStringLiteral("KivoVorlix Meldung: Ärger mit dem Drucker.  http://127.0.0.1/archiv/10.html");
    QTest::newRow("nothing selected") << QStringLiteral("kernel") << -1 << before;
    QTest::newRow("no hits, empty row selected") << QStringLiteral("Fußball") << 0 << before;
}

void TestNewsSearch::copyToClipboard()
{
    QFETCH(QString, text);
    QFETCH(int, selectRow);
    QFETCH(QString, clipboard);
    fill(QStringLiteral("standard"));
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));

    searchEdit()->setText(text);
    searchButton()->click();
    QVERIFY(waitForSearch());
    if (selectRow >= 0)
        hitTable()->selectRow(selectRow);
    copyButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    if (m_window->selectedHit() >= 0)
        QCOMPARE(clipboard, clipboardText(m_window->results().title(selectRow), m_window->results().link(selectRow)));
}

void TestNewsSearch::clickOpensTheHit_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectedBefore");  // -1: nothing selected
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clickRow");
    QTest::addColumn<QStringList>("opened");

    const QString blanked = QStringLiteral("http://127.0.0.1/news/2.html");
    QTest::newRow("left opens the row under the mouse, trimmed")
        << true << QString() << 0 << int(Qt::LeftButton) << 1 << QStringList{blanked};
    QTest::newRow("left on an archive hit")
        << true << QString() << -1 << int(Qt::LeftButton) << 3
        << QStringList{QStringLiteral("http://127.0.0.1/archiv/1.html")};
    QTest::newRow("right opens the selected row")
        << true << QString() << 0 << int(Qt::RightButton) << 2
        << QStringList{QStringLiteral("http://127.0.0.1/news/1.html")};
    QTest::newRow("right with nothing selected") << true << QString() << -1 << int(Qt::RightButton) << 1
                                                 << QStringList();
    QTest::newRow("offline") << false << QString() << -1 << int(Qt::LeftButton) << 1 << QStringList();
    QTest::newRow("no hits") << true << QStringLiteral("Fußball") << -1 << int(Qt::LeftButton) << 0
                             << QStringList();
    QTest::newRow("hit without link") << true << QStringLiteral("ohne") << -1 << int(Qt::LeftButton) << 0
                                      << QStringList();
}

void TestNewsSearch::clickOpensTheHit()
{
    QFETCH(bool, online);
    QFETCH(QString, text);
    QFETCH(int, selectedBefore);
    QFETCH(int, button);
    QFETCH(int, clickRow);
    QFETCH(QStringList, opened);
    openArchive();
    // Links as the feeds sometimes deliver them: with blanks around.
    m_lists->headlines.setContent(
        QStringLiteral("News Meldungen"),
        {QStringLiteral("Erste"), QStringLiteral("Zweite"), QStringLiteral("Ohne Link")},
        {QStringLiteral("http://127.0.0.1/news/1.html"), QStringLiteral("  http://127.0.0.1/news/2.html\t\r\n"),
         QStringLiteral("   ")},
        true);
    archiveToday(QStringLiteral("Archiviert"));
    m_online = online;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    searchEdit()->setText(text);
    searchButton()->click();
    QVERIFY(waitForSearch());
    if (selectedBefore >= 0)
        hitTable()->selectRow(selectedBefore);
    QTest::mousePress(hitTable()->viewport(), Qt::MouseButton(button), {}, rowCentre(clickRow));
    QTest::mouseRelease(hitTable()->viewport(), Qt::MouseButton(button), {}, rowCentre(clickRow));
    QStringList chosen;
    for (const QList<QVariant> &signal : std::as_const(*m_opened))
        chosen.append(signal.at(0).toString());
    QCOMPARE(chosen, opened);
    if (button == Qt::LeftButton && m_window->results().isHit(clickRow))
        QCOMPARE(m_window->selectedHit(), clickRow);
    if (button == Qt::RightButton)
        QCOMPARE(m_window->selectedHit(), selectedBefore);
}

void TestNewsSearch::windowLayout()
{
    TfrmNewsSearch &w = *m_window;
    QTableView *table = hitTable();
    QLineEdit *edit = searchEdit();
    GlyphButton *copy = copyButton();
    auto *bar = testsupport::part<QWidget>(&w, "searchBar");
    auto *box = testsupport::part<QWidget>(&w, "searchBox");
    auto *buttonPanel = testsupport::part<QWidget>(&w, "searchButtonPanel");
    QCOMPARE(w.size(), QSize(510, 91));
    QCOMPARE(w.pos(), QPoint(242, 204));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(table->columnWidth(0), 558);
    QCOMPARE(table->columnWidth(1), 473);
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral(" Suchergebnisse:"));
    QCOMPARE(edit->font().pixelSize(), 13);
    QCOMPARE(copy->toolTip(), QStringLiteral("News in die Zwischenablage kopieren"));
    QCOMPARE(searchButton()->toolTip(), QStringLiteral("In den News Suchen"));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.frameGeometry(), QRect(242, 204, 510, 91));
    QCOMPARE(table->columnWidth(0), 558);
    QCOMPARE(bar->geometry(), QRect(0, 0, w.width(), 41));
    QCOMPARE(edit->size(), QSize(421, 24));
    QCOMPARE(buttonPanel->geometry().right(), bar->width() - 1);
    QCOMPARE(copy->geometry().right() + 1 + 3, box->width());
    QVERIFY(edit->geometry().right() < copy->x());
    QCOMPARE(table->geometry().top(), 41);
    QCOMPARE(table->rowHeight(0), 16);
    QCOMPARE(table->palette().color(QPalette::Base), QColor(Qt::white));

    // Column 0 follows the outer width; the link column stays out of sight.
    const int frame = w.frameGeometry().width() - w.width();
    w.resize(700, 300);
    QCOMPARE(table->columnWidth(0), 700 + frame);
    QVERIFY(table->columnViewportPosition(1) >= table->viewport()->width());
    QCOMPARE(copy->geometry().right() + 1 + 3, box->width());
    w.resize(400, 300);
    QCOMPARE(table->columnWidth(0), 400 + frame);
    QCOMPARE(table->columnWidth(1), 473);
}

void TestNewsSearch::showFromMainKeepsHits()
{
    fill(QStringLiteral("standard"));
    m_window->showFromMain();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->windowTitle(), Caption + QStringLiteral(" - Suche"));
    searchEdit()->setText(QStringLiteral("kernel"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(m_window->results().hitCount(), 4);
    const int height = m_window->frameGeometry().height();
    QCOMPARE(height, 93 + 4 * 17);

    m_window->close();
    QVERIFY(!m_window->isVisible());
    m_window->showFromMain();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->windowTitle(), Caption + QStringLiteral(" - Suche"));
    QCOMPARE(m_window->results().hitCount(), 4);
    QCOMPARE(m_window->frameGeometry().height(), height);
    QCOMPARE(searchEdit()->text(), QStringLiteral("kernel"));
}

void TestNewsSearch::closingOnlyHides()
{
    fill(QStringLiteral("standard"));
    QPointer<TfrmNewsSearch> window(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    searchEdit()->setText(QStringLiteral("linux"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QCOMPARE(m_window->results().hitCount(), 3);
    // The main window may sit in the tray: closing the search must not end the program.
    QVERIFY(!m_window->testAttribute(Qt::WA_QuitOnClose));
}

QTEST_MAIN(TestNewsSearch)
#include "tst_newssearch.moc"
