// The search over a large archive: its hits are those of a plain scan, they
// come as they are found, a new search cancels the one before, and a hit
// whose text has not been read yet still copies and opens.
#include "newssearchrig.h"

#include <QtTest>

using namespace kivo;
using namespace newssearchrig;

class TestNewsSearchLarge : public NewsSearchTestBase
{
    Q_OBJECT
private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }
    void hitsAreTheLinearScan();
    void hitsComeAsTheyAreFound();
    void newSearchCancelsTheOneBefore();
    void hitNotYetReadStillCopiesAndOpens();
};

void TestNewsSearchLarge::hitsAreTheLinearScan()
{
    // Titles from a few awkward words; every search is checked against a
    // plain scan of every archived row, one title after another.
    const QStringList words{QStringLiteral("Linux"),  QStringLiteral("LINUX"),    QStringLiteral("linux"),
                            QStringLiteral("Kernel"), QStringLiteral("Äpfel"),    QStringLiteral("äpfel"),
                            QStringLiteral("Straße"), QStringLiteral("Patchday"), QStringLiteral("für"),
                            QStringLiteral("Nr."),    QStringLiteral("x")};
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

void TestNewsSearchLarge::hitsComeAsTheyAreFound()
{
    openArchive();
    setHeadlines({QStringLiteral("Meldung aus der Liste")});
    archiveMany(3000, [](int id) { return QStringLiteral("Meldung %1").arg(id); });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QSignalSpy finished(m_window.get(), &TfrmNewsSearch::searchFinished);
    QList<int> counts; // hits in the table each time it grew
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

void TestNewsSearchLarge::newSearchCancelsTheOneBefore()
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

void TestNewsSearchLarge::hitNotYetReadStillCopiesAndOpens()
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
    const int id = 5000 - row; // newest first, and no headline is a hit
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("KivoVorlix Meldung: Archiv %1.  http://127.0.0.1/viele/%1.html").arg(id));
    m_window->resultGridMouseDown();
    QCOMPARE(m_opened->size(), 1);
    QCOMPARE(m_opened->first().first().toString(), QStringLiteral("http://127.0.0.1/viele/%1.html").arg(id));
}

QTEST_MAIN(TestNewsSearchLarge)
#include "tst_newssearchlarge.moc"
