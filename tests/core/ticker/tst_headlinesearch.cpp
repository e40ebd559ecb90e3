// The search over the headline list and the archive, without a window: the
// list's hits at once, the archive's from a real SQLite file on a worker,
// and a new search taking the place of one still running.
#include "archive/archivefetcher.h"
#include "archive/archivestore.h"
#include "feeds/headlinegrid.h"
#include "ticker/headlinesearch.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;

// The list, the archive file and the fetcher are set up once and then only searched, so the tests
// do not depend on their order. Each test makes its own HeadlineSearch over them.
class TestHeadlineSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void findsInTheListAndTheArchive_data();
    void findsInTheListAndTheArchive();
    void withoutArchiveOnlyTheList();
    void aNewSearchTakesThePlaceOfTheOld();

private:
    // The archive's hits of a search, by id, once its last chunk is in.
    QList<qint64> archiveHits(HeadlineSearch &search, const QString &text);

    QTemporaryDir m_dir;
    ArchiveSettings m_settings;
    HeadlineGridModel m_list;
    std::unique_ptr<ArchiveFetcher> m_fetcher;
};

void TestHeadlineSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_settings.dataSource = m_dir.filePath(QStringLiteral("archiv.sqlite"));
    // This store only fills the file and is gone when the function ends. The searches get at the
    // same file through m_settings, which is why the path is kept in a member.
    ArchiveStore store;
    store.setSettings(m_settings);
    QVERIFY(store.open());
    // Ids 1 to 4, newest last.
    for (const char *title :
         {"Übersicht der Woche", "Linux 7.0 erschienen", "Neue Übersicht: Linux-Tools", "Golem testet Notebooks"})
        QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QString::fromUtf8(title),
                                      QStringLiteral("http://www.heise.de/") + QString::fromUtf8(title).left(3)));
    // Linux and Übersicht occur in these titles as well as in the archive's, so one search text
    // can give hits on both sides.
    m_list.setContent(QStringLiteral("News Meldungen"),
                      {QStringLiteral("Linux im Büro"), QStringLiteral("Übersicht: Tablets"),
                       QStringLiteral("Sonstiges")},
                      {QStringLiteral("http://a/1"), QStringLiteral("http://a/2"), QStringLiteral("http://a/3")}, false,
                      {});
    m_fetcher = std::make_unique<ArchiveFetcher>();
}

// Runs the event loop until the chunk marked as last arrives, adding up the ids on the way. After
// 20 seconds without it the result is -1, which no row expects, so a timeout cannot pass for an
// empty result.
QList<qint64> TestHeadlineSearch::archiveHits(HeadlineSearch &search, const QString &text)
{
    QList<qint64> ids;
    bool done = false;
    const auto connection = connect(&search, &HeadlineSearch::archiveHits, this,
                                    [&](const QList<qint64> &chunk, bool last) {
                                        ids += chunk;
                                        done = done || last;
                                    });
    search.start(text, &m_settings);
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        ids = {-1};
    // The lambda refers to the local ids and done, so a chunk arriving after the return would
    // write to variables that no longer exist.
    disconnect(connection);
    return ids;
}

void TestHeadlineSearch::findsInTheListAndTheArchive_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listHits");
    QTest::addColumn<QList<qint64>>("archiveHits");
    // Archive hits come newest first: titles 1 and 3 contain the word, so the result is 3, 1.
    QTest::newRow("one word, any case, umlaut")
        << QStringLiteral("übersicht") << QStringList{QStringLiteral("Übersicht: Tablets")} << QList<qint64>{3, 1};
    // Only archive title 3 has both words, in the other order; each list title has at most one of
    // them.
    QTest::newRow("every word must be there") << QStringLiteral("LINUX übersicht") << QStringList() << QList<qint64>{3};
    QTest::newRow("no words: everything")
        << QStringLiteral("  ")
        << QStringList{QStringLiteral("Linux im Büro"), QStringLiteral("Übersicht: Tablets"),
                       QStringLiteral("Sonstiges")}
        << QList<qint64>{4, 3, 2, 1};
    QTest::newRow("nothing found") << QStringLiteral("Windows") << QStringList() << QList<qint64>();
}

void TestHeadlineSearch::findsInTheListAndTheArchive()
{
    QFETCH(QString, text);
    QFETCH(QStringList, listHits);
    QFETCH(QList<qint64>, archiveHits);
    HeadlineSearch search(m_list, *m_fetcher);
    QStringList titles;
    // Null settings leave the archive out, and the list's hits come straight back as the return
    // value.
    for (const auto &[title, link] : search.start(text, nullptr))
        titles << title;
    QCOMPARE(titles, listHits);
    // The fetched column hides the method of the same name, hence the explicit this.
    QCOMPARE(this->archiveHits(search, text), archiveHits);
    QVERIFY(!search.isRunning());
}

void TestHeadlineSearch::withoutArchiveOnlyTheList()
{
    HeadlineSearch search(m_list, *m_fetcher);
    QSignalSpy hits(&search, &HeadlineSearch::archiveHits);
    const HeadlineSearch::ListHits found = search.start(QStringLiteral("linux"), nullptr);
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found.front().second, QStringLiteral("http://a/1"));
    QVERIFY(!search.isRunning());
    // Leaves time for an archive signal that must not come.
    QTest::qWait(200);
    QCOMPARE(hits.count(), 0);
}

void TestHeadlineSearch::aNewSearchTakesThePlaceOfTheOld()
{
    HeadlineSearch search(m_list, *m_fetcher);
    QList<qint64> ids;
    int lasts = 0;
    connect(&search, &HeadlineSearch::archiveHits, this, [&](const QList<qint64> &chunk, bool last) {
        ids += chunk;
        lasts += last ? 1 : 0;
    });
    // Both starts happen without a return to the event loop, so no result of the first can be
    // delivered before the second replaces it.
    search.start(QStringLiteral("Golem"), &m_settings);
    search.start(QStringLiteral("Linux"), &m_settings);
    QTRY_COMPARE_WITH_TIMEOUT(lasts, 1, 20000);
    // A late result of the first search would add id 4 or a second end within this time.
    QTest::qWait(200);
    // Only the second search's hits, and its end once.
    QCOMPARE(ids, (QList<qint64>{3, 2}));
    QCOMPARE(lasts, 1);
}

QTEST_GUILESS_MAIN(TestHeadlineSearch)
#include "tst_headlinesearch.moc"
