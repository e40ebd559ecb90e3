// A feed server that dies in the middle of a body: the refresh ends, the
// broken source adds nothing to the list or the archive (its top headline
// stays as it was), the other sources are listed and archived, and the next
// whole answer brings everything in.
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "platform/onlinecheck.h"

#include "archivinghost.h"
#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;

namespace {

enum class Cut {
    InsideItem,
    AfterHeaders,
    WholeBodyShortOfLength,
    ChunkedInsideItem,
    ChunkedWithoutLastChunk,
    NoLengthInsideItem
};

QList<fixtures::Item> itemsFor(NewsSource source, const QString &age)
{
    const NewsSourceInfo &info = sourceInfo(source);
    return fixtures::numbered(age + QLatin1Char(' ') + info.title,
                              QStringLiteral("http://www.example.invalid/") + info.subscriptionKey, 3);
}

QByteArray feedFor(NewsSource source, const QString &age)
{
    const NewsSourceInfo &info = sourceInfo(source);
    const auto items = itemsFor(source, age);
    return info.dialect == FeedDialect::Rss ? fixtures::rss(items) : fixtures::rdf(items, info.firstItemIndex == 2);
}

QStringList titlesOf(NewsSource source, const QString &age)
{
    QStringList titles;
    for (const fixtures::Item &item : itemsFor(source, age))
        titles << item.first;
    return titles;
}

} // namespace

class TestBrokenFeed : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void serverDiesMidBody_data();
    void serverDiesMidBody();

private:
    void serveAll(const QString &age);
    QStringList archivedTitles();

    QTemporaryDir m_dir;
    faults::RefreshRig m_rig;
};

void TestBrokenFeed::init()
{
    QString error;
    QVERIFY2(m_rig.start(m_dir.filePath(QStringLiteral("archiv.sqlite")), &error), qPrintable(error));
}

void TestBrokenFeed::cleanup()
{
    m_rig.stop();
    OnlineCheck::setOverride({});
}

void TestBrokenFeed::serveAll(const QString &age)
{
    for (NewsSource source : allNewsSources())
        m_rig.server->setBody(sourceInfo(source).path, feedFor(source, age));
}

QStringList TestBrokenFeed::archivedTitles()
{
    QStringList titles;
    for (const ArchiveRow &row : faults::archivedRows(m_rig.host->store)) {
        // Every row is whole.
        if (row.MELDUNG.isEmpty() || row.LINK.isEmpty() || row.GELESEN != QLatin1String("0") || row.TYP.size() != 1
            || row.DATUM.isEmpty())
            titles << QStringLiteral("<unvollständig: %1>").arg(row.MELDUNG);
        else
            titles << row.MELDUNG;
    }
    titles.sort();
    return titles;
}

void TestBrokenFeed::serverDiesMidBody_data()
{
    QTest::addColumn<int>("broken"); // NewsSource
    QTest::addColumn<int>("cut");
    QTest::newRow("RDF, length announced, cut inside an item") << int(nsGolem) << int(Cut::InsideItem);
    QTest::newRow("RDF, cut right after the headers") << int(nsGolem) << int(Cut::AfterHeaders);
    QTest::newRow("RDF, whole document, more announced") << int(nsGolem) << int(Cut::WholeBodyShortOfLength);
    QTest::newRow("RDF, chunked, cut inside an item") << int(nsGolem) << int(Cut::ChunkedInsideItem);
    QTest::newRow("RDF, chunked, last chunk missing") << int(nsGolem) << int(Cut::ChunkedWithoutLastChunk);
    QTest::newRow("RDF, no length, closed inside an item") << int(nsGolem) << int(Cut::NoLengthInsideItem);
    QTest::newRow("RSS, length announced, cut inside an item") << int(nsPcwelt) << int(Cut::InsideItem);
    QTest::newRow("RSS, chunked, cut inside an item") << int(nsPcwelt) << int(Cut::ChunkedInsideItem);
}

void TestBrokenFeed::serverDiesMidBody()
{
    QFETCH(int, broken);
    QFETCH(int, cut);
    const auto brokenSource = NewsSource(broken);
    const QString path = sourceInfo(brokenSource).path;

    serveAll(QStringLiteral("Alt"));
    QVERIFY(faults::runRefresh(*m_rig.refresh));
    const QStringList oldTitles = archivedTitles();
    QCOMPARE(oldTitles.size(), 18);
    const QString oldTop = m_rig.refresh->LastTopHeadline()[brokenSource];
    QCOMPARE(oldTop, titlesOf(brokenSource, QStringLiteral("Alt")).first());
    const int postsBefore = int(m_rig.host->ircLines.size());

    // Every source has news; the broken one's answer stops half-way.
    serveAll(QStringLiteral("Neu"));
    const QByteArray whole = feedFor(brokenSource, QStringLiteral("Neu"));
    TestHttpServer::Response response;
    response.body = whole;
    response.chunkSize = 100;
    const qsizetype insideItem = whole.indexOf(titlesOf(brokenSource, QStringLiteral("Neu")).at(1).toUtf8()) + 4;
    switch (Cut(cut)) {
    case Cut::InsideItem:
        response.cutAfterBytes = insideItem;
        break;
    case Cut::AfterHeaders:
        response.cutAfterBytes = 0;
        break;
    case Cut::WholeBodyShortOfLength:
        response.addHeader("Content-Length", QByteArray::number(whole.size() + 100));
        response.cutAfterBytes = whole.size();
        break;
    case Cut::ChunkedInsideItem:
        response.chunked = true;
        response.cutAfterBytes = insideItem;
        break;
    case Cut::ChunkedWithoutLastChunk:
        response.chunked = true;
        response.cutAfterBytes = whole.size();
        break;
    case Cut::NoLengthInsideItem:
        response.omitContentLength = true;
        response.cutAfterBytes = insideItem;
        break;
    }
    m_rig.server->setRoute(path, response);

    QVERIFY(faults::runRefresh(*m_rig.refresh));
    // Without the closing chunk every byte of the document has still
    // arrived; whether Qt reports the early close or the complete body
    // depends on which it reads first. Either way the source counts whole
    // or not at all.
    const bool takenWhole = Cut(cut) == Cut::ChunkedWithoutLastChunk
                            && m_rig.refresh->lastErrors()[brokenSource].isEmpty();
    QStringList expected;
    for (NewsSource source : allNewsSources()) {
        if (source != brokenSource || takenWhole)
            expected << titlesOf(source, QStringLiteral("Neu"));
    }
    QCOMPARE(faults::listedTitles(*m_rig.grid), expected);
    QCOMPARE(m_rig.grid->links().size(), expected.size());
    QStringList archivedNow = oldTitles + expected;
    archivedNow.sort();
    if (takenWhole) {
        QCOMPARE(m_rig.host->ircLines.size(), postsBefore + 6);
        QCOMPARE(archivedTitles(), archivedNow);
        return;
    }
    QVERIFY(!m_rig.refresh->lastErrors()[brokenSource].isEmpty());
    QCOMPARE(m_rig.refresh->LastTopHeadline()[brokenSource], oldTop);
    // Five changed top headlines are posted, none of the broken source.
    const QStringList posts = m_rig.host->ircLines.mid(postsBefore);
    QCOMPARE(posts.size(), 5);
    for (const QString &line : posts)
        QVERIFY2(!line.contains(sourceInfo(brokenSource).title), qPrintable(line));
    // Archived: the old rows and the other sources' news, nothing of the broken answer.
    QCOMPARE(archivedTitles(), archivedNow);

    // The next whole answer brings the broken source's news in.
    m_rig.server->setBody(path, whole);
    QVERIFY(faults::runRefresh(*m_rig.refresh));
    QCOMPARE(faults::listedTitles(*m_rig.grid).size(), 18);
    QVERIFY(m_rig.refresh->lastErrors()[brokenSource].isEmpty());
    QCOMPARE(m_rig.refresh->LastTopHeadline()[brokenSource], titlesOf(brokenSource, QStringLiteral("Neu")).first());
    archivedNow += titlesOf(brokenSource, QStringLiteral("Neu"));
    archivedNow.sort();
    QCOMPARE(archivedTitles(), archivedNow);
}

QTEST_GUILESS_MAIN(TestBrokenFeed)
#include "tst_brokenfeed.moc"
