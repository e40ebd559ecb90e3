#include "feeds/feedreader.h"

#include "feedfixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;

class TestFeedReader : public QObject
{
    Q_OBJECT
private slots:
    void rdfSkipsChannelAndCutsItems();
    void golemStartsAtSecondChild();
    void rssPairsTitlesWithLinks();
    void topHeadlineIsKeptEvenWhenEmpty();
    void tooFewItems_data();
    void tooFewItems();
    void unreadableDocuments_data();
    void unreadableDocuments();
    void latin1FeedReadsUmlauts();
    void externalEntityIsNotResolved();
};

void TestFeedReader::rdfSkipsChannelAndCutsItems()
{
    const QByteArray doc = fixtures::rdf({{QStringLiteral("Erste"), QStringLiteral("http://www.heise.de/newsticker/meldung/1")},
                                          {QStringLiteral("Zweite"), QStringLiteral("https://www.heise.de/newsticker/meldung/2")}});
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf, 1);
    QVERIFY(feed.ok);
    QCOMPARE(feed.items.size(), 2);
    QCOMPARE(feed.items[0].title, QStringLiteral("Erste"));
    QCOMPARE(feed.items[0].link, QStringLiteral("www.heise.de/newsticker/meldung/1"));
    QCOMPARE(feed.items[1].link, QStringLiteral("https://www.heise.de/newsticker/meldung/2"));
}

void TestFeedReader::golemStartsAtSecondChild()
{
    const QByteArray doc = fixtures::rdf(fixtures::numbered(QStringLiteral("Golem"), QStringLiteral("http://www.golem.de/n"), 3), true);
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf, 2);
    QVERIFY(feed.ok);
    QCOMPARE(feed.items.size(), 3);
    QCOMPARE(feed.items[0].title, QStringLiteral("Golem 1"));
    QCOMPARE(feed.items[2].link, QStringLiteral("www.golem.de/n/3.html"));
}

void TestFeedReader::rssPairsTitlesWithLinks()
{
    const QByteArray doc = fixtures::rss(fixtures::numbered(QStringLiteral("Welt"), QStringLiteral("http://www.pcwelt.de/news"), 4));
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rss, 2);
    QVERIFY(feed.ok);
    // The atom:link of the channel is not a "link" element.
    QCOMPARE(feed.items.size(), 4);
    QCOMPARE(feed.items[0].title, QStringLiteral("Welt 1"));
    QCOMPARE(feed.items[0].link, QStringLiteral("www.pcwelt.de/news/1.html"));
    QCOMPARE(feed.items[3].title, QStringLiteral("Welt 4"));
}

void TestFeedReader::topHeadlineIsKeptEvenWhenEmpty()
{
    const QByteArray doc = fixtures::rdf({{QString(), QStringLiteral("http://www.heise.de/1")},
                                          {QStringLiteral("Ohne Link"), QStringLiteral("kein-link")}});
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf, 1);
    QVERIFY(feed.ok);
    QCOMPARE(feed.items.size(), 2);
    QCOMPARE(feed.items[0].title, QString());
    QCOMPARE(feed.items[1].link, QString());
}

void TestFeedReader::tooFewItems_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<int>("dialect");
    QTest::addColumn<int>("first");
    QTest::newRow("rdf with only its channel") << fixtures::rdf({}) << int(FeedDialect::Rdf) << 1;
    QTest::newRow("golem with channel and image") << fixtures::rdf({}, true) << int(FeedDialect::Rdf) << 2;
    QTest::newRow("rss with channel and image links") << fixtures::rss({}) << int(FeedDialect::Rss) << 2;
    QTest::newRow("rss without any link") << QByteArray("<rss><channel><title>x</title></channel></rss>")
                                          << int(FeedDialect::Rss) << 2;
}

void TestFeedReader::tooFewItems()
{
    QFETCH(QByteArray, doc);
    QFETCH(int, dialect);
    QFETCH(int, first);
    const FeedItems feed = readFeedBytes(doc, FeedDialect(dialect), first);
    QVERIFY(feed.ok);
    QVERIFY(feed.items.isEmpty());
}

void TestFeedReader::unreadableDocuments_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("blank body") << QByteArray(" \r\n ");
    QTest::newRow("malformed xml") << QByteArray("<rdf:RDF><channel><item><title>x</item></rdf:RDF>");
    QTest::newRow("html error page") << QByteArray("<html><head><title>500</title></head><body><p>Fehler<br></body></html>");
    QTest::newRow("entity expansion bomb") << fixtures::entityBomb();
    QTest::newRow("nested too deep") << QByteArray("<r>") + QByteArray("<d>").repeated(300) + QByteArray("</d>").repeated(300)
                                            + "</r>";
    QTest::newRow("nested too deep behind an undeclared prefix")
        << QByteArray("<r><a:b>x</a:b>") + QByteArray("<d>").repeated(300) + QByteArray("</d>").repeated(300) + "</r>";
    QTest::newRow("entity declared in dtd")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY t \"Eingeschleust\">]>"
                      "<r><c/><item>&t; http://x.de/1</item></r>");
}

void TestFeedReader::unreadableDocuments()
{
    QFETCH(QByteArray, doc);
    for (FeedDialect dialect : {FeedDialect::Rdf, FeedDialect::Rss}) {
        const FeedItems feed = readFeedBytes(doc, dialect, 1);
        QVERIFY(!feed.ok);
        QVERIFY(feed.items.isEmpty());
        QVERIFY(!feed.errorText.isEmpty());
    }
}

void TestFeedReader::latin1FeedReadsUmlauts()
{
    QByteArray doc = fixtures::rdf({{QStringLiteral("PLATZHALTER"), QStringLiteral("http://www.heise.de/1")}}, false, "ISO-8859-1");
    doc.replace("PLATZHALTER", "Gr\xfc\xdf" "e aus K\xf6ln");
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf, 1);
    QVERIFY(feed.ok);
    QCOMPARE(feed.items.value(0).title, QStringLiteral("Grüße aus Köln"));
}

void TestFeedReader::externalEntityIsNotResolved()
{
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("geheim.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("GEHEIMNIS");
    secret.close();
    const QByteArray doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://"
        + QFileInfo(secret).absoluteFilePath().toUtf8() + "\">]><r><c/><item>&x; http://x.de/1</item></r>";
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf, 1);
    for (const Headline &h : feed.items)
        QVERIFY(!h.title.contains(QLatin1String("GEHEIMNIS")));
    QVERIFY(!feed.ok);
}

QTEST_GUILESS_MAIN(TestFeedReader)
#include "tst_feedreader.moc"
