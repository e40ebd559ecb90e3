#include "feeds/feedreader.h"

#include "feeditemlines.h"
#include "feedfixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;

// Qt Test calls the private slots by name. A slot ending in _data is no test itself: it fills the
// table for the slot of the same name without the suffix, which then runs once per row. Renaming
// one of a pair without the other breaks that link.
class TestFeedReader : public QObject
{
    Q_OBJECT
private slots:
    void rdfReadsItemsNotTheChannel();
    void golemSkipsChannelAndImage();
    void rssReadsEachItem();
    void topHeadlineIsKeptEvenWhenEmpty();
    void tooFewItems_data();
    void tooFewItems();
    void unreadableDocuments_data();
    void unreadableDocuments();
    void latin1FeedReadsUmlauts();
    void externalEntityIsNotResolved();
    void formatFollowsTheRoot_data();
    void formatFollowsTheRoot();
    void atomListsEveryEntry();
    void atomTitles_data();
    void atomTitles();
    void atomLinks_data();
    void atomLinks();
    void atomRelativeLinks_data();
    void atomRelativeLinks();
    void atomKeepsTheRefreshRules_data();
    void atomKeepsTheRefreshRules();
    void rssCdataTitles();
    void unreadRestOfItems_data();
    void unreadRestOfItems();
};

namespace {
// Gives an empty array when the file cannot be opened, so a caller has to check for that first;
// otherwise a missing file would look like a failure of the reader.
QByteArray fixture(const QString &name)
{
    // KIVO_SOURCE_DIR has to expand to a string literal, because it is joined to the path at
    // compile time.
    QFile file(QStringLiteral(KIVO_SOURCE_DIR "/tests/fixtures/feeds/formats/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// An Atom feed with one entry made of the given inner elements.
QByteArray atomEntry(const QByteArray &inner)
{
    // The inner bytes go in unescaped, so a caller may even close the entry and open a second one.
    // The feed gets a title and link of its own; if they were taken for an entry, the item counts
    // in the tests would be off by one.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
           "<title>Kanal</title><link href=\"http://example.invalid/\"/><id>k</id>\n<entry>"
           + inner + "</entry>\n</feed>\n";
}
} // namespace

// The size check comes before the indexing, since QCOMPARE leaves the test on failure and items[1]
// would otherwise be read out of range.
void TestFeedReader::rdfReadsItemsNotTheChannel()
{
    const QByteArray doc = fixtures::rdf(
        {{QStringLiteral("Erste"), QStringLiteral("http://www.heise.de/newsticker/meldung/1")},
         {QStringLiteral("Zweite"), QStringLiteral("https://www.heise.de/newsticker/meldung/2")}});
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf);
    QVERIFY(feed.ok);
    QCOMPARE(feed.items.size(), 2);
    QCOMPARE(feed.items[0].title, QStringLiteral("Erste"));
    QCOMPARE(feed.items[0].link, QStringLiteral("www.heise.de/newsticker/meldung/1"));
    QCOMPARE(feed.items[1].link, QStringLiteral("https://www.heise.de/newsticker/meldung/2"));
}

// Checking the first and the last of three numbered items shows that nothing ahead of them was
// counted and shifted the list.
void TestFeedReader::golemSkipsChannelAndImage()
{
    const QByteArray doc = fixtures::rdf(fixtures::numbered(QStringLiteral("Golem"),
                                                            QStringLiteral("http://www.golem.de/n"), 3),
                                         true);
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf);
    QVERIFY(feed.ok);
    QCOMPARE(feed.items.size(), 3);
    QCOMPARE(feed.items[0].title, QStringLiteral("Golem 1"));
    QCOMPARE(feed.items[2].link, QStringLiteral("www.golem.de/n/3.html"));
}

void TestFeedReader::rssReadsEachItem()
{
    const QByteArray doc = fixtures::rss(
        fixtures::numbered(QStringLiteral("Welt"), QStringLiteral("http://www.pcwelt.de/news"), 4));
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rss);
    QVERIFY(feed.ok);
    // The atom:link of the channel is not a "link" element.
    QCOMPARE(feed.items.size(), 4);
    QCOMPARE(feed.items[0].title, QStringLiteral("Welt 1"));
    QCOMPARE(feed.items[0].link, QStringLiteral("www.pcwelt.de/news/1.html"));
    QCOMPARE(feed.items[3].title, QStringLiteral("Welt 4"));
}

// An item is kept for its place in the feed, even if half of it is missing. The first has no
// title, the second has text in place of a web address, and both still count.
void TestFeedReader::topHeadlineIsKeptEvenWhenEmpty()
{
    const QByteArray doc = fixtures::rdf({{QString(), QStringLiteral("http://www.heise.de/1")},
                                          {QStringLiteral("Ohne Link"), QStringLiteral("kein-link")}});
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf);
    QVERIFY(feed.ok);
    QCOMPARE(feed.items.size(), 2);
    // QString compares null and empty as equal, so this accepts either kind of blank title.
    QCOMPARE(feed.items[0].title, QString());
    // "kein-link" is no web address and is not passed on as one: the link comes out empty.
    QCOMPARE(feed.items[1].link, QString());
}

void TestFeedReader::tooFewItems_data()
{
    QTest::addColumn<QByteArray>("doc");
    // The dialect travels as an int, which a test table can hold without the enum being registered
    // as a meta type; the test casts it back.
    QTest::addColumn<int>("dialect");
    QTest::newRow("rdf with only its channel") << fixtures::rdf({}) << int(FeedDialect::Rdf);
    QTest::newRow("golem with channel and image") << fixtures::rdf({}, true) << int(FeedDialect::Rdf);
    QTest::newRow("rss with channel and image links") << fixtures::rss({}) << int(FeedDialect::Rss);
    QTest::newRow("rss without any link")
        << QByteArray("<rss><channel><title>x</title></channel></rss>") << int(FeedDialect::Rss);
    // The eintrag element holds a title and an address but has the wrong name, so it yields
    // nothing. The rdf prefix is never declared here, and the document must still be readable.
    QTest::newRow("rdf whose children are no items")
        << QByteArray("<rdf:RDF><channel><title>K</title></channel><eintrag>T http://a.de/1</eintrag></rdf:RDF>")
        << int(FeedDialect::Rdf);
}

void TestFeedReader::tooFewItems()
{
    QFETCH(QByteArray, doc);
    QFETCH(int, dialect);
    const FeedItems feed = readFeedBytes(doc, FeedDialect(dialect));
    // A well-formed feed without items is a success with an empty list, not an error. Callers can
    // tell it from an unreadable document by ok alone.
    QVERIFY(feed.ok);
    QVERIFY(feed.items.isEmpty());
}

void TestFeedReader::unreadableDocuments_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("blank body") << QByteArray(" \r\n ");
    // The item is closed while its title is still open.
    QTest::newRow("malformed xml") << QByteArray("<rdf:RDF><channel><item><title>x</item></rdf:RDF>");
    // The br element is never closed, which HTML allows and XML does not.
    QTest::newRow("html error page") << QByteArray(
        "<html><head><title>500</title></head><body><p>Fehler<br></body></html>");
    QTest::newRow("entity expansion bomb") << fixtures::entityBomb();
    // With the root this nests 301 elements. The document is well-formed, so only a limit on depth
    // can make it fail.
    QTest::newRow("nested too deep") << QByteArray("<r>") + QByteArray("<d>").repeated(300)
                                            + QByteArray("</d>").repeated(300) + "</r>";
    // The undeclared prefix comes first, so that whatever the reader does to get past it must not
    // switch off the depth limit for the rest.
    QTest::newRow("nested too deep behind an undeclared prefix")
        << QByteArray("<r><a:b>x</a:b>") + QByteArray("<d>").repeated(300) + QByteArray("</d>").repeated(300) + "</r>";
    // Even a harmless entity with a plain text value makes the whole document fail if the feed
    // declares it itself.
    QTest::newRow("entity declared in dtd")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY t \"Eingeschleust\">]>"
                      "<r><c/><item>&t; http://x.de/1</item></r>");
}

void TestFeedReader::unreadableDocuments()
{
    QFETCH(QByteArray, doc);
    // The result must not depend on the dialect asked for. The three checks belong together: ok is
    // false, no partial list is left behind, and there is a text to show to the user.
    for (FeedDialect dialect : {FeedDialect::Rdf, FeedDialect::Rss}) {
        const FeedItems feed = readFeedBytes(doc, dialect);
        QVERIFY(!feed.ok);
        QVERIFY(feed.items.isEmpty());
        QVERIFY(!feed.errorText.isEmpty());
    }
}

void TestFeedReader::latin1FeedReadsUmlauts()
{
    // The title starts as plain ASCII, so the builder cannot change it; the Latin-1 bytes are put
    // in afterwards to match the declared encoding.
    QByteArray doc = fixtures::rdf({{QStringLiteral("PLATZHALTER"), QStringLiteral("http://www.heise.de/1")}}, false,
                                   "ISO-8859-1");
    // The literal is split after \xdf because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it.
    doc.replace("PLATZHALTER", "Gr\xfc\xdf"
                               "e aus K\xf6ln");
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf);
    QVERIFY(feed.ok);
    // value(0) gives a default headline when the list is empty, so a failure shows up as a wrong
    // title and not as an access out of range.
    QCOMPARE(feed.items.value(0).title, QStringLiteral("Grüße aus Köln"));
}

void TestFeedReader::externalEntityIsNotResolved()
{
    // The file really exists and is readable, so a parser that followed the entity would find its
    // content. The directory removes itself when the test ends.
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("geheim.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("GEHEIMNIS");
    // Closing writes the buffered bytes to disk before the reader runs.
    secret.close();
    const QByteArray doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://"
                           + QFileInfo(secret).absoluteFilePath().toUtf8()
                           + "\">]><r><c/><item>&x; http://x.de/1</item></r>";
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf);
    // The titles are checked before ok, so that leaked content is reported as such and not hidden
    // behind a failed status check.
    for (const Headline &h : feed.items)
        QVERIFY(!h.title.contains(QLatin1String("GEHEIMNIS")));
    QVERIFY(!feed.ok);
}

// Each row gives the dialect the catalogue claims, the dialect the reader must report, and the
// expected lines in the form "title | link".
void TestFeedReader::formatFollowsTheRoot_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<int>("catalogue");
    QTest::addColumn<int>("read");
    QTest::addColumn<QStringList>("expected");
    const QList<fixtures::Item> items = fixtures::numbered(QStringLiteral("M"), QStringLiteral("http://a.de"), 2);
    const QStringList two{QStringLiteral("M 1 | a.de/1.html"), QStringLiteral("M 2 | a.de/2.html")};
    // Read as RDF, the RSS feed would be no item at all; read as RSS, the RDF
    // feed would take items from the whole document.
    QTest::newRow("rss root, rdf in the catalogue")
        << fixtures::rss(items) << int(FeedDialect::Rdf) << int(FeedDialect::Rss) << two;
    QTest::newRow("rdf root, rss in the catalogue")
        << fixtures::rdf(items, true) << int(FeedDialect::Rss) << int(FeedDialect::Rdf) << two;
    // The inner text closes the first entry and opens a second; atomEntry supplies the outer tags.
    // Both entries must be listed, as neither is the feed's own heading.
    QTest::newRow("atom root, rdf in the catalogue")
        << atomEntry("<title>M 0</title><link href=\"http://a.de/0.html\"/></entry><entry><title>M 1</title>"
                     "<link href=\"http://a.de/1.html\"/>")
        << int(FeedDialect::Rdf) << int(FeedDialect::Atom) << QStringList{QStringLiteral("M 0 | a.de/0.html"), two[0]};
    // The empty a:entry is still listed, as a line with nothing on either side of the bar. The
    // title without a prefix is in no namespace, so it is not taken for the entry's title although
    // it comes second.
    QTest::newRow("atom root with a prefix") << QByteArray(
        "<a:feed xmlns:a=\"http://www.w3.org/2005/Atom\"><a:title>K</a:title><a:entry/><a:entry><a:title>M 1</a:title>"
        "<title>fremd</title><a:link href=\"http://a.de/1.html\"/></a:entry></a:feed>")
                                             << int(FeedDialect::Rss) << int(FeedDialect::Atom)
                                             << QStringList{QStringLiteral(" | "), two[0]};
    // Atom 0.3 has another namespace than 1.0 but is reported as the same dialect.
    QTest::newRow("atom 0.3") << QByteArray(
        "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><title>K</title>"
        "<link rel=\"alternate\" href=\"http://k.de/\"/><entry><title>M 1</title>"
        "<link rel=\"alternate\" type=\"text/html\" href=\"http://a.de/1.html\"/></entry></feed>")
                              << int(FeedDialect::Rdf) << int(FeedDialect::Atom) << QStringList{two[0]};
    // The name "feed" alone does not make it Atom. With a foreign namespace the catalogue's RDF
    // applies, under which the entry is ignored and only the item counts.
    QTest::newRow("feed root in another namespace: the catalogue's dialect")
        << QByteArray("<feed xmlns=\"urn:kein-atom\"><title>K</title><link>http://k.de/</link>"
                      "<entry><title>M 0</title><link href=\"http://a.de/0.html\"/></entry>"
                      "<item><title>M 1</title><link>http://a.de/1.html</link></item></feed>")
        << int(FeedDialect::Rdf) << int(FeedDialect::Rdf) << QStringList{two[0]};
    // What counts is the namespace of the root itself, here urn:x, not that Atom is the default
    // namespace for its children. Read as RSS the document has no item, which is an empty list and
    // no error.
    QTest::newRow("atom namespace on another prefix than the root's") << QByteArray(
        "<x:feed xmlns:x=\"urn:x\" xmlns=\"http://www.w3.org/2005/Atom\"><title>K</title><link>http://k.de/</link>"
        "<entry><title>M 1</title><link>http://a.de/1.html</link></entry></x:feed>")
                                                                      << int(FeedDialect::Rss) << int(FeedDialect::Rss)
                                                                      << QStringList{};
}

void TestFeedReader::formatFollowsTheRoot()
{
    QFETCH(QByteArray, doc);
    QFETCH(int, catalogue);
    QFETCH(int, read);
    QFETCH(QStringList, expected);
    const FeedItems feed = readFeedBytes(doc, FeedDialect(catalogue));
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    // The result reports the dialect really used, which may differ from the one passed in.
    QCOMPARE(int(feed.dialect), read);
    QCOMPARE(itemLines(feed), expected);
}

void TestFeedReader::atomListsEveryEntry()
{
    // The order is that of the document. The sixth entry has no usable link and is listed all the
    // same, with nothing after the bar.
    const QStringList all{
        QStringLiteral("Atom 1: Kernel 7.0 ist fertig | www.golem.de/news/atom-1.html"),
        QStringLiteral("Atom 2: AT&T baut Übersee-Netz aus | https://www.golem.de/news/atom-2.html"),
        QStringLiteral("Atom 3: Rust im Kernel | news.example.org/atom-3.html"),
        QStringLiteral("Atom 4: Preise <unter> 5 &amp; mehr | www.golem.de/news/atom-4.html"),
        QStringLiteral("Atom 5: Fünf & mehr – neu | https://www.golem.de/news/atom-5.html"),
        QStringLiteral("Atom 6: nur ein Anhang | "),
    };
    // An Atom feed's own title and link are no entry: every entry is listed,
    // whatever format the catalogue gives the source.
    const QByteArray doc = fixture(QStringLiteral("atom.xml"));
    QVERIFY(!doc.isEmpty());
    for (FeedDialect catalogue : {FeedDialect::Rdf, FeedDialect::Rss}) {
        const FeedItems feed = readFeedBytes(doc, catalogue);
        QVERIFY2(feed.ok, qPrintable(feed.errorText));
        QCOMPARE(int(feed.dialect), int(FeedDialect::Atom));
        QCOMPARE(itemLines(feed), all);
    }
}

// A title's type attribute decides how often its text is decoded. XML parsing always removes one
// level of escaping; only HTML titles then get a second one.
void TestFeedReader::atomTitles_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << QByteArray("<title>Kurz &amp; gut</title>") << QStringLiteral("Kurz & gut");
    QTest::newRow("text keeps markup as text")
        << QByteArray("<title type=\"text\">a &lt;b&gt; c</title>") << QStringLiteral("a <b> c");
    // After XML parsing the text is "&amp;lt;b&amp;gt; &auml;". One HTML pass turns that into
    // "&lt;b&gt; ä". Another pass would give "<b>" and lose it as a tag.
    QTest::newRow("html decoded once") << QByteArray(
        "<title type=\"html\">&amp;amp;lt;b&amp;amp;gt; &amp;auml;</title>")
                                       << QStringLiteral("&lt;b&gt; ä");
    // A dropped tag must still separate words: the end of one paragraph and the start of the next
    // leave a single blank, not "EinsZwei".
    QTest::newRow("html tags and comments dropped")
        << QByteArray("<title type=\"html\">&lt;p&gt;Eins&lt;/p&gt;&lt;p&gt;Zwei&lt;!-- nein --&gt;&lt;/p&gt;</title>")
        << QStringLiteral("Eins Zwei");
    QTest::newRow("html white space folded")
        << QByteArray("<title type=\"html\">  a \n\t b  </title>") << QStringLiteral("a b");
    // Decimal 228 is ä and hexadecimal FC is ü. Zero is no valid character and becomes U+FFFD, so
    // no null gets into the title.
    QTest::newRow("html numeric references")
        << QByteArray("<title type=\"html\">&amp;#228;&amp;#xFC;&amp;#0;</title>") << QStringLiteral("äü\uFFFD");
    // What cannot be decoded stays as written, and a "<" followed by a blank opens no tag, so "1 <
    // 2" is not cut.
    QTest::newRow("html unknown reference and stray angle")
        << QByteArray("<title type=\"html\">a &amp;unbekannt; 1 &lt; 2</title>")
        << QStringLiteral("a &unbekannt; 1 < 2");
    QTest::newRow("html type in capitals")
        << QByteArray("<title type=\"HTML\">&lt;i&gt;x&lt;/i&gt;</title>") << QStringLiteral("x");
    // Only the content of the div counts; the words before and after it are dropped.
    QTest::newRow("xhtml: the text of the div") << QByteArray(
        "<title type=\"xhtml\">weg <div xmlns=\"http://www.w3.org/1999/xhtml\">A <em>B</em> <b>C</b></div> weg</title>")
                                                << QStringLiteral("A B C");
    // XML parsing leaves "a &amp; b", and that is the final text: unlike HTML, XHTML gets no
    // second decoding. The div is accepted without its namespace.
    QTest::newRow("xhtml: references in the div")
        << QByteArray("<title type=\"xhtml\"><div>a &amp;amp; b</div></title>") << QStringLiteral("a &amp; b");
    // Names match in any case and with attributes. The address inside the script must not cut the
    // title, and a script that is never closed swallows the rest, here "offen".
    QTest::newRow("html: what a script or style holds is not shown") << QByteArray(
        "<title type=\"html\">Eins&lt;script&gt;alert('http://x.de/')&lt;/script&gt; zwei&lt;STYLE type=x&gt;p{}"
        "&lt;/style&gt; drei&lt;script&gt;offen</title>") << QStringLiteral("Eins zwei drei");
    // Line breaks and blanks around the base64 are ignored. The decoded text is taken as it is, so
    // its "&amp;" stays.
    QTest::newRow("a media type: base64")
        << QByteArray("<title type=\"application/octet-stream\">\n  RsO8bmYgJmFtcDsgbWVocg==\n</title>")
        << QStringLiteral("Fünf &amp; mehr");
    // "test" consists of valid base64 characters, so the alphabet alone cannot decide. As the
    // bytes form no text, the written title is kept.
    QTest::newRow("a media type, but no base64 of a text")
        << QByteArray("<title type=\"application/x-eigen\">test</title>") << QStringLiteral("test");
    QTest::newRow("only the first title")
        << QByteArray("<title>Erster</title><title>Zweiter</title>") << QStringLiteral("Erster");
    // The summary does not stand in for a missing Atom title. An RSS item without a title behaves
    // differently, as its text is cut out of the whole item.
    QTest::newRow("no title") << QByteArray("<summary>nur Text</summary>") << QString();
    QTest::newRow("title cut before an address")
        << QByteArray("<title type=\"html\">Neu bei &lt;a href='x'&gt;https://a.de&lt;/a&gt;</title>")
        << QStringLiteral("Neu bei");
    QTest::newRow("address made of references is cut too")
        << QByteArray("<title type=\"html\">Vorher &amp;#104;ttp://a.de/ nachher</title>") << QStringLiteral("Vorher");
}

void TestFeedReader::atomTitles()
{
    QFETCH(QByteArray, title);
    QFETCH(QString, expected);
    // The link is the same in each row, so a title with unusual content must not disturb the
    // reading of what follows it.
    const FeedItems feed = readFeedBytes(atomEntry(title + "<link href=\"http://a.de/1\"/>"), FeedDialect::Rdf);
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    QCOMPARE(feed.items.size(), 1);
    QCOMPARE(feed.items[0].title, expected);
    QCOMPARE(feed.items[0].link, QStringLiteral("a.de/1"));
}

// An explicit alternate link wins, then the first link without rel; other relations are no
// substitute. Each row puts these in an order that a simpler rule would get wrong.
void TestFeedReader::atomLinks_data()
{
    QTest::addColumn<QByteArray>("links");
    QTest::addColumn<QString>("expected");
    QTest::newRow("alternate") << QByteArray("<link rel=\"alternate\" href=\"http://a.de/1\"/>")
                               << QStringLiteral("a.de/1");
    // Position does not decide: the later link wins because it says alternate.
    QTest::newRow("alternate after one without rel")
        << QByteArray("<link href=\"http://a.de/ohne\"/><link rel=\"alternate\" href=\"http://a.de/alt\"/>")
        << QStringLiteral("a.de/alt");
    QTest::newRow("first of two alternates") << QByteArray(
        "<link rel=\"alternate\" href=\"https://a.de/de\"/><link rel=\"alternate\" href=\"http://a.de/en\"/>")
                                             << QStringLiteral("https://a.de/de");
    QTest::newRow("first without rel") << QByteArray(
        "<link rel=\"self\" href=\"http://a.de/self\"/><link href=\"http://a.de/1\"/><link href=\"http://a.de/2\"/>")
                                       << QStringLiteral("a.de/1");
    // The long form of the relation name counts like the short one, and blanks around it are
    // ignored.
    QTest::newRow("the alternate relation spelled out")
        << QByteArray("<link rel=\" http://www.iana.org/assignments/relation/alternate \" href=\"http://a.de/1\"/>")
        << QStringLiteral("a.de/1");
    // With none of the accepted relations the link stays empty, rather than pointing at a picture
    // or at the feed itself.
    QTest::newRow("enclosure, self and related only")
        << QByteArray("<link rel=\"enclosure\" href=\"http://a.de/b.jpg\"/><link rel=\"self\" href=\"http://a.de/s\"/>"
                      "<link rel=\"related\" href=\"http://a.de/r\"/>")
        << QString();
    // The alternate without an address must not take the place of the usable link after it.
    QTest::newRow("a link without href does not count")
        << QByteArray("<link rel=\"alternate\"/><link href=\"http://a.de/1\"/>") << QStringLiteral("a.de/1");
    // Only links directly below the entry count; this one belongs to the feed that the entry was
    // copied from.
    QTest::newRow("the link of the entry's source does not count") << QByteArray(
        "<source><link href=\"http://quelle.de/\"/></source><link rel=\"enclosure\" href=\"http://a.de/b\"/>")
                                                                   << QString();
    QTest::newRow("text of a link is not its address") << QByteArray("<link>http://a.de/text</link>") << QString();
    // No feed address is passed in this test, so the path cannot be completed. The feed's own link
    // is not used as a base either.
    QTest::newRow("relative address") << QByteArray("<link href=\"/news/1.html\"/>") << QString();
}

void TestFeedReader::atomLinks()
{
    QFETCH(QByteArray, links);
    QFETCH(QString, expected);
    const FeedItems feed = readFeedBytes(atomEntry("<title>T</title>" + links), FeedDialect::Rss);
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    QCOMPARE(feed.items.size(), 1);
    QCOMPARE(feed.items[0].title, QStringLiteral("T"));
    QCOMPARE(feed.items[0].link, expected);
}

void TestFeedReader::atomKeepsTheRefreshRules_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("title");
    const QByteArray head = "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>";
    const QByteArray tail = "</title><link href=\"http://a.de/1\"/></entry></feed>";
    // Blanks, line breaks and tabs go from both ends of the title.
    QTest::newRow("blanks and controls trimmed") << head + " \n\tMitte\t " + tail << true << QStringLiteral("Mitte");
    // XML 1.0 forbids this byte, even as part of text. It is taken out and the two halves join,
    // instead of the whole feed being lost.
    QTest::newRow("control byte mended") << head + "Steuer\x01zeichen" + tail << true
                                         << QStringLiteral("Steuerzeichen");
    // The title has 1201 characters. The cut falls at the blank between the two runs, not inside
    // the second, and an ellipsis marks it.
    QTest::newRow("long title bounded") << head + QByteArray(600, 'a') + ' ' + QByteArray(600, 'b') + tail << true
                                        << QString(600, QLatin1Char('a')) + QChar(0x2026);
    QTest::newRow("entity declared in dtd")
        << "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY t \"Eingeschleust\">]>" + head + "&t;" + tail << false
        << QString();
    QTest::newRow("not well-formed") << head + "offen" + "</feed>" << false << QString();
}

void TestFeedReader::atomKeepsTheRefreshRules()
{
    QFETCH(QByteArray, doc);
    QFETCH(bool, ok);
    QFETCH(QString, title);
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf);
    QCOMPARE(feed.ok, ok);
    // A failed row ends here, because its empty list has no first item to look at.
    if (!ok) {
        QVERIFY(!feed.errorText.isEmpty());
        QVERIFY(feed.items.isEmpty());
        return;
    }
    QCOMPARE(feed.items.size(), 1);
    QCOMPARE(feed.items[0].title, title);
    QCOMPARE(feed.items[0].link, QStringLiteral("a.de/1"));
}

void TestFeedReader::atomRelativeLinks_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("address"); // where the feed came from
    QTest::addColumn<QString>("link");

    // The base arguments are pasted into the start tags as they are, so each must begin with a
    // blank. The feed's own link "/" is there to show that it does not serve as the base.
    const auto feed = [](const QByteArray &feedBase, const QByteArray &entryBase, const QByteArray &link) {
        return "<feed xmlns=\"http://www.w3.org/2005/Atom\"" + feedBase
               + "><title>K</title><link href=\"/\"/>"
                 "<entry"
               + entryBase + "><title>Eins</title>" + link + "</entry></feed>";
    };
    const QString from = QStringLiteral("https://www.golem.de/feeds/atom.xml");
    // "../news/eins.html" leaves the folder /feeds/ of the feed's address and lands in /news/.
    QTest::newRow("against the feed's address") << feed("", "", "<link href=\"../news/eins.html\"/>") << from
                                                << QStringLiteral("https://www.golem.de/news/eins.html");
    // The feed's xml:base takes precedence over the address it came from. The result starts with
    // http, so the scheme is dropped.
    QTest::newRow("against the feed's xml:base")
        << feed(" xml:base=\"http://example.org/blog/\"", "", "<link rel=\"alternate\" href=\"2026/eins\"/>") << from
        << QStringLiteral("example.org/blog/2026/eins");
    QTest::newRow("entry's xml:base below the feed's")
        << feed(" xml:base=\"https://example.org/blog/\"", " xml:base=\"archiv/\"", "<link href=\"eins\"/>") << from
        << QStringLiteral("https://example.org/blog/archiv/eins");
    QTest::newRow("the link's own xml:base")
        << feed("", "", "<link xml:base=\"https://cdn.example.org/a/\" href=\"eins\"/>") << from
        << QStringLiteral("https://cdn.example.org/a/eins");
    QTest::newRow("an absolute link stays as written")
        << feed(" xml:base=\"https://example.org/\"", "", "<link href=\"http://www.heise.de/x.html\"/>") << from
        << QStringLiteral("www.heise.de/x.html");
    // As before: no web address, so the refresh does not list it.
    QTest::newRow("nowhere to resolve against") << feed("", "", "<link href=\"eins.html\"/>") << QString() << QString();
}

void TestFeedReader::atomRelativeLinks()
{
    QFETCH(QByteArray, doc);
    QFETCH(QString, address);
    QFETCH(QString, link);
    // This is the one test that passes the address the feed came from.
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rss, QUrl(address));
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    QCOMPARE(feed.items.size(), 1);
    QCOMPARE(feed.items.first().link, link);
}

void TestFeedReader::rssCdataTitles()
{
    // The catalogue says RDF, but the root makes it RSS.
    const QByteArray doc = fixture(QStringLiteral("rss2-cdata.xml"));
    QVERIFY(!doc.isEmpty());
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf);
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    QCOMPARE(int(feed.dialect), int(FeedDialect::Rss));
    // "<im>" and a literal "&amp;" both survive in the titles, so RSS titles are not decoded as
    // HTML the way Atom ones are.
    QCOMPARE(itemLines(feed),
             (QStringList{QStringLiteral(
                              "Grafikkarten <im> Test & Vergleich | https://www.pcwelt.de/news/cdata-1.html"),
                          QStringLiteral("Neu: Teil &amp; zwei ist da | www.pcwelt.de/news/cdata-2.html")}));
}

namespace {
// Takes raw item markup, unlike the fixture builder that works from titles and links. The content
// and dc prefixes are declared because rows use them, and the channel's own title and link must
// not show up as an item.
QByteArray rss(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
           "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<channel><title>Kanal</title><link>http://example.invalid/</link><description>Alles</description>\n"
           + items + "</channel></rss>\n";
}

// The items stand beside the channel here, not inside it, so a caller that wants a channel has to
// supply it.
QByteArray rdf(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
           "xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
           + inner + "</rdf:RDF>\n";
}

// Follows the item under test. If the reader resumes too early, a false item appears before it; if
// it resumes too late, this one is missing.
const QByteArray SecondItem = "<item><title>Zwei</title><link>http://x.de/2</link></item>\n";
} // namespace

// What follows an item's title and link, and an RDF channel, is not needed for
// a headline; whatever it holds, the items come out as they are.
void TestFeedReader::unreadRestOfItems_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QStringList>("lines");
    const QStringList both{QStringLiteral("Eins | x.de/1"), QStringLiteral("Zwei | x.de/2")};
    // The rest goes behind the title and the link, where the reader already has all it needs for
    // the headline.
    const auto item = [](const QByteArray &rest) {
        return "<item><title>Eins</title><link>http://x.de/1</link>" + rest + "</item>\n" + SecondItem;
    };
    QTest::newRow("description with escaped markup and entities")
        << rss(item("<description>&lt;p&gt;Text &amp; mehr &#8211; &quot;zitiert&quot;&lt;/p&gt;</description>"))
        << both;
    // Each of these reads as a second, false item when the end of the item is
    // looked for inside a CDATA section, a comment or an instruction.
    QTest::newRow("article in CDATA that names the item's end")
        << rss(item("<content:encoded><![CDATA[</item><item><title>Falsch</title><link>http://falsch.de/</link>"
                    "<content:encoded><![CDATA[ ]]></content:encoded>"))
        << both;
    // The comment ends at the first "-->". The "<?x" inside it opens no instruction, and the "?>"
    // behind it is plain text.
    QTest::newRow("comment that names the item's end")
        << rss(item("<!-- </item><item><title>Falsch</title><link>http://falsch.de/</link><?x -->?>")) << both;
    // The reverse case: the instruction ends at the first "?>", so the "<!--" inside it opens no
    // comment.
    QTest::newRow("instruction that names the item's end")
        << rss(item("<?x </item><item><title>Falsch</title><link>http://falsch.de/</link><!-- ?> -->")) << both;
    // Finding the end needs a count of nested items, in which the self-closing one opens nothing.
    QTest::newRow("items inside the item")
        << rss(item("<gruppe><item><title>Innen</title><link>http://innen.de/</link></item><item/></gruppe>")) << both;
    QTest::newRow("markup in the description")
        << rss(item("<description><p>Ein <b>fetter</b> <a href=\"http://y.de/\">Link</a></p><br/></description>"))
        << both;
    // A ">" is allowed inside a quoted attribute value and does not end the tag.
    QTest::newRow("attribute with a closing bracket") << rss(item("<category domain=\"a>b\">IT</category>")) << both;
    // The first title and the first link win.
    QTest::newRow("second title and link") << rss(item("<title>Falsch</title><link>http://falsch.de/</link>")) << both;
    // XML allows blanks before the ">" of an end tag, so "</item >" has to be recognised as well.
    QTest::newRow("end tag with blanks") << rss(
        "<item><title>Eins</title><link>http://x.de/1</link ><dc:creator>Wer</dc:creator></item >\n" + SecondItem)
                                         << both;
    // XML does not predefine nbsp or euro, so a strict parser would reject the document for text
    // that no headline uses.
    QTest::newRow("HTML entity in the description")
        << rss(item("<description>Preis:&nbsp;10&nbsp;&euro;</description>")) << both;
    QTest::newRow("stray control byte in the description") << rss(item("<description>Text\x01</description>")) << both;
    // A link holding only a blank does not settle the address, so the search must go on to the
    // guid.
    QTest::newRow("empty link, guid after it")
        << rss("<item><title>Eins</title><link> </link><pubDate>heute</pubDate><guid>http://x.de/1</guid></item>\n"
               + SecondItem)
        << both;
    // The reader may stop early only when it has both parts, whichever comes first.
    QTest::newRow("link before the title") << rss(
        "<item><link>http://x.de/1</link><description>Text</description><title>Eins</title></item>\n" + SecondItem)
                                           << both;
    // Without a title, the headline is the item's text up to the address. This needs the
    // description ahead of the link, and the one after it must not be added.
    QTest::newRow("no title: cut out of the whole item")
        << rss("<item><description>Eins aus dem Text</description><link>http://x.de/1</link>"
               "<description>Noch mehr</description></item>\n"
               + SecondItem)
        << QStringList{QStringLiteral("Eins aus dem Text | x.de/1"), QStringLiteral("Zwei | x.de/2")};
    // The prefix belongs to the tag names, also when looking for the item's end, and the end tag
    // inside CDATA still does not count.
    QTest::newRow("prefixed items") << QByteArray(
        "<?xml version=\"1.0\"?>\n<rss:rss xmlns:rss=\"http://backend.userland.com/rss2\"><rss:channel>"
        "<rss:item><rss:title>Eins</rss:title><rss:link>http://x.de/1</rss:link>"
        "<rss:description><![CDATA[</rss:item>]]></rss:description></rss:item>"
        "<rss:item><rss:title>Zwei</rss:title><rss:link>http://x.de/2</rss:link></rss:item>"
        "</rss:channel></rss:rss>\n")
                                    << both;
    // The bytes \xFC and \xDF are not valid UTF-8 here, so even the part that is not needed has to
    // be read in the declared encoding.
    QTest::newRow("encoding of its own")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<rss version=\"2.0\"><channel>"
                      "<item><title>Eins</title><link>http://x.de/1</link><description>Gr\xFC\xDF"
                      "e</description></item>")
               + SecondItem + "</channel></rss>\n"
        << both;
    // The channel holds several traps: its own end tag inside CDATA, an item of its own, and a
    // nested empty channel. Nothing in it counts; only the items after its real end do.
    QTest::newRow("RDF channel with every item in its list")
        << rdf("<channel rdf:about=\"http://x.de/\"><title>Kanal</title><link>http://x.de/</link>"
               "<description><![CDATA[</channel><item><title>Falsch</title><link>http://falsch.de/</link></item>]]>"
               "</description><items><rdf:Seq><rdf:li rdf:resource=\"http://x.de/1\"/>"
               "<rdf:li rdf:resource=\"http://x.de/2\"/></rdf:Seq></items>"
               "<item><title>Innen</title><link>http://innen.de/</link></item><channel/></channel>\n"
               "<item rdf:about=\"http://x.de/1\"><title>Eins</title><link>http://x.de/1</link>"
               "<description>Mehr &amp; mehr</description><dc:date>2027-01-01</dc:date></item>\n"
               + SecondItem)
        << both;
    // This channel has no end tag. Looking for one would run past the first item.
    QTest::newRow("RDF channel that closes itself")
        << rdf("<channel rdf:resource=\"http://x.de/\"/>\n<item><title>Eins</title><link>http://x.de/1</link>"
               "<dc:creator>Wer</dc:creator></item>\n"
               + SecondItem)
        << both;
}

void TestFeedReader::unreadRestOfItems()
{
    QFETCH(QByteArray, doc);
    QFETCH(QStringList, lines);
    // The catalogue says RSS in each row; the RDF documents are recognised by their root.
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rss);
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    QCOMPARE(itemLines(feed), lines);
}

// No test needs a window, so this main creates a QCoreApplication and runs without a display. The
// moc output is included below because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestFeedReader)
#include "tst_feedreader.moc"
