// The faults real publishers' feeds have, each in a small document of the
// shape in which it was seen: items whose elements stand in any order or are
// missing, a channel image without a title, a charset given only by the
// server, blanks before the XML declaration, HTML's entities, relative links
// under xml:base and Atom 0.3.
#include "feeds/feedreader.h"

#include "feeditemlines.h"

#include <QtTest>

using namespace kivo;

namespace {
// Builds an RSS 1.0 document, where the items stand beside the channel and not inside it. The
// default namespace is that of RSS 1.0, so elements passed in without a prefix belong to it. The
// channel's own link and the rdf:li entry are there in every document and must not turn up as
// items.
QByteArray rdfFeed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\"\n"
           "         xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
           "<channel rdf:about=\"http://www.golem.de/\"><title>Golem</title><link>http://www.golem.de/</link>\n"
           "<items><rdf:Seq><rdf:li rdf:resource=\"http://www.golem.de/1.html\"/></rdf:Seq></items></channel>\n"
           + items + "</rdf:RDF>\n";
}

// Builds an RSS 2.0 document. The first argument is extra markup for the channel itself and lands
// before the items, which here are the channel's children. Both arguments go in as raw XML.
QByteArray rssFeed(const QByteArray &channel, const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Kanal</title>"
           "<link>http://www.pcwelt.de/</link>"
           + channel + items + "</channel></rss>\n";
}

// The inner markup is not escaped, so a row can put broken or unusual XML into an item.
QByteArray rssItem(const QByteArray &inner)
{
    return "<item>" + inner + "</item>\n";
}
} // namespace

class TestRealFeeds : public QObject
{
    Q_OBJECT
private slots:
    void rdfItemsByTheirChildren_data();
    void rdfItemsByTheirChildren();
    void rssItemsByTheirOwnElements_data();
    void rssItemsByTheirOwnElements();
    void charsetOfTheAnswer_data();
    void charsetOfTheAnswer();
    void blanksBeforeTheDeclaration_data();
    void blanksBeforeTheDeclaration();
    void htmlEntities_data();
    void htmlEntities();
    void relativeLinksUnderXmlBase_data();
    void relativeLinksUnderXmlBase();
    void atom03_data();
    void atom03();
};

void TestRealFeeds::rdfItemsByTheirChildren_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QStringList>("expected");
    // The description holds an address too. It must not replace the item's link or become an item
    // of its own.
    QTest::newRow("elements after the link (Debian, bioRxiv, Science)") << QByteArray(
        "<item rdf:about=\"http://www.golem.de/1.html\"><title>Eins</title><link>http://www.golem.de/1.html</link>"
        "<description>Mehr dazu http://www.golem.de/mehr</description><dc:creator>Redaktion</dc:creator>"
        "<dc:date>2023-01-25T19:03:02+01:00</dc:date></item>\n")
                                                                        << QStringList{QStringLiteral(
                                                                               "Eins | www.golem.de/1.html")};
    // Neither the position of title and link nor their order may matter: in the second item the
    // link comes first and rdf:about is missing.
    QTest::newRow("elements before the title (Golem's own RSS 1.0)")
        << QByteArray(
               "<item rdf:about=\"https://www.golem.de/2.html\"><dc:format>text/html</dc:format>"
               "<dc:date>2023-01-25T19:03:02+01:00</dc:date><dc:source>Golem</dc:source>"
               "<title>Zwei</title><link>https://www.golem.de/2.html</link></item>\n"
               "<item><dc:date>2023-01-25</dc:date><link>http://www.golem.de/3.html</link><title>Drei</title></item>\n")
        << QStringList{QStringLiteral("Zwei | https://www.golem.de/2.html"),
                       QStringLiteral("Drei | www.golem.de/3.html")};
    // The first item has text but no children, so its text is split at the address into title and
    // link. The second has a title and nothing to take a link from, and is kept with an empty one.
    QTest::newRow("an item without title or link child is cut out of its text")
        << QByteArray("<item>Vier http://www.golem.de/4.html</item>\n"
                      "<item><title>Fünf</title></item>\n")
        << QStringList{QStringLiteral("Vier | www.golem.de/4.html"), QStringLiteral("Fünf | ")};
    // Image and textinput stand beside the item and have a title and a link just like it, so the
    // element's name must decide what an item is.
    QTest::newRow("the channel's and an image's link are no items") << QByteArray(
        "<image "
        "rdf:about=\"http://www.golem.de/logo.png\"><title>Logo</title><link>http://www.golem.de/</link></image>\n"
        "<item><title>Sechs</title><link>http://www.golem.de/6.html</link></item>\n"
        "<textinput><title>Suche</title><link>http://www.golem.de/suche</link></textinput>\n")
                                                                    << QStringList{QStringLiteral(
                                                                           "Sechs | www.golem.de/6.html")};
}

void TestRealFeeds::rdfItemsByTheirChildren()
{
    QFETCH(QByteArray, items);
    QFETCH(QStringList, expected);
    // The same for every source, whatever its catalogue says.
    for (FeedDialect catalogue : {FeedDialect::Rdf, FeedDialect::Rss}) {
        // The dialect passed in is what the catalogue claims. Both claims must lead to the same
        // result.
        const FeedItems feed = readFeedBytes(rdfFeed(items), catalogue);
        QVERIFY2(feed.ok, qPrintable(feed.errorText));
        // The dialect reported is the one found in the document, so it is Rdf even in the round
        // that passed Rss.
        QCOMPARE(int(feed.dialect), int(FeedDialect::Rdf));
        QCOMPARE(itemLines(feed), expected);
    }
}

void TestRealFeeds::rssItemsByTheirOwnElements_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QStringList>("expected");
    const QByteArray one = rssItem("<title>Eins</title><link>http://www.pcwelt.de/1.html</link>");
    const QByteArray two = rssItem("<title>Zwei</title><link>http://www.pcwelt.de/2.html</link>");
    const QStringList both{QStringLiteral("Eins | www.pcwelt.de/1.html"),
                           QStringLiteral("Zwei | www.pcwelt.de/2.html")};
    // With no image in the channel, nothing may be skipped in its place; the first item is a real
    // one.
    QTest::newRow("no channel image: the newest item stays") << rssFeed("", one + two) << both;
    // Pairing titles and links by their order in the document would go wrong here: the image adds
    // a link without a title, and every item after it would get the link of its predecessor.
    QTest::newRow("a channel image with a link but no title")
        << rssFeed("<image><url>http://www.pcwelt.de/l.png</url><link>http://www.pcwelt.de/</link></image>", one + two)
        << both;
    // The first link counts. The second must neither replace it nor slip into the next item.
    QTest::newRow("an item with two links")
        << rssFeed("",
                   rssItem(
                       "<title>Eins</title><link>http://www.pcwelt.de/1.html</link><link>http://www.pcwelt.de/x</link>")
                       + two)
        << both;
    // The item without a link must not borrow the one of the item after it.
    QTest::newRow("an item without a link, then one with it")
        << rssFeed("", rssItem("<title>Ohne</title><description>nur Text</description>") + one)
        << QStringList{QStringLiteral("Ohne | "), both[0]};
    QTest::newRow("link before title, among other elements") << rssFeed(
        "", rssItem("<pubDate>Mon, 01 Jan 2024</pubDate><link>http://www.pcwelt.de/1.html</link><category>PC</category>"
                    "<title>Eins</title><description>Siehe http://anders.de/</description>"))
                                                             << QStringList{both[0]};
    // In RSS 2.0 a guid without isPermaLink is a permanent address, so the first item may use it
    // as its link. The second says "false", which makes its guid a mere identifier, and its link
    // stays empty.
    QTest::newRow("an item without a link takes its permanent guid")
        << rssFeed("", rssItem("<title>Eins</title><guid>http://www.pcwelt.de/1.html</guid>")
                           + rssItem("<title>Kennung</title><guid isPermaLink=\"false\">pcwelt-4711</guid>"))
        << QStringList{both[0], QStringLiteral("Kennung | ")};
    // The guid stands first here, so a reader that took whatever address comes first would get
    // this wrong.
    QTest::newRow("a link of the item wins over its guid") << rssFeed(
        "",
        rssItem("<guid>http://www.pcwelt.de/guid</guid><title>Eins</title><link>http://www.pcwelt.de/1.html</link>"))
                                                           << QStringList{both[0]};
    // An atom:link has the same local name as the item's link but another namespace. The one in
    // the item even comes before the real link and still must be passed over.
    QTest::newRow("links of other formats inside an item do not count") << rssFeed(
        "<atom:link xmlns:atom=\"http://www.w3.org/2005/Atom\" rel=\"self\" href=\"http://www.pcwelt.de/feed\"/>",
        rssItem("<atom:link xmlns:atom=\"http://www.w3.org/2005/Atom\" href=\"http://x.de/\"/><title>Eins</title>"
                "<link>http://www.pcwelt.de/1.html</link>")) << QStringList{both[0]};
    // The items follow the closed channel as its siblings, so looking for them inside the channel
    // alone would find none.
    QTest::newRow("items outside the channel (RSS 0.9x)")
        << QByteArray("<rss version=\"0.91\"><channel><title>K</title><link>http://k.de/</link></channel>") + one
               + "</rss>"
        << QStringList{both[0]};
    // The prefix is the document's free choice; what counts is the element behind it.
    QTest::newRow("RSS's elements under a prefix of their own") << QByteArray(
        "<r:rss version=\"2.0\" xmlns:r=\"http://backend.userland.com/rss2\"><r:channel><r:title>K</r:title>"
        "<r:item><r:title>Eins</r:title><r:link>http://www.pcwelt.de/1.html</r:link></r:item></r:channel></r:rss>")
                                                                << QStringList{both[0]};
    // The counterpart to the row above: x:item has the right local names, but its namespace is
    // foreign, so it yields no item.
    QTest::newRow("RSS 1.0's elements under a prefix of their own") << QByteArray(
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:rss=\"http://purl.org/rss/1.0/\">"
        "<rss:channel><rss:title>K</rss:title></rss:channel><rss:item><rss:title>Eins</rss:title>"
        "<rss:link>http://www.pcwelt.de/1.html</rss:link></rss:item><x:item xmlns:x=\"urn:x\"><x:title>Nein</x:title>"
        "<x:link>http://x.de/</x:link></x:item></rdf:RDF>") << QStringList{both[0]};
    // A complete channel image, with title and link, must not cost the feed its first item.
    QTest::newRow("the first item index no longer drops items") << rssFeed(
        "<image><title>Logo</title><url>http://www.pcwelt.de/l.png</url><link>http://www.pcwelt.de/</link></image>",
        one + two) << both;
}

// Unlike the RDF test, this one does not compare the dialect, since the table holds documents with
// an rss root and one with an rdf:RDF root.
void TestRealFeeds::rssItemsByTheirOwnElements()
{
    QFETCH(QByteArray, doc);
    QFETCH(QStringList, expected);
    for (FeedDialect catalogue : {FeedDialect::Rdf, FeedDialect::Rss}) {
        const FeedItems feed = readFeedBytes(doc, catalogue);
        QVERIFY2(feed.ok, qPrintable(feed.errorText));
        QCOMPARE(itemLines(feed), expected);
    }
}

// The rows fix an order of precedence: a byte order mark, then the encoding in the XML
// declaration, then the charset of the answer, and UTF-8 if none of them helps. A name that no
// decoder knows is treated as if it were absent, and the next source is asked.
void TestRealFeeds::charsetOfTheAnswer_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("title");
    // "simulações" in ISO-8859-1.
    const QByteArray latin1 = "simula\xe7\xf5"
                              "es";
    // Has no XML declaration of its own, so that a row can put one in front. The two Latin-1 bytes
    // are not valid UTF-8, which makes a wrong choice of charset visible in the title.
    const QByteArray body = "<rss><channel><item><title>" + latin1
                            + "</title><link>http://a.pt/1</link></item></channel></rss>";
    const QString right = QStringLiteral("simulações");
    QTest::newRow("charset of the answer, no declaration")
        << body << QByteArray("application/rss+xml; charset=ISO-8859-1") << right;
    // The parameter's name and value are matched without regard to case, the quotes are dropped,
    // and the parameter behind them is ignored.
    QTest::newRow("charset quoted, in capitals, among other parameters")
        << body << QByteArray("text/xml;Charset=\"iso-8859-1\"; q=1") << right;
    QTest::newRow("declaration without encoding: the answer's charset")
        << "<?xml version=\"1.0\"?>\n" + body << QByteArray("text/xml; charset=iso-8859-1") << right;
    // The bytes 0x84, 0x93 and 0x80 are quotation marks and the euro sign in Windows-1252 but
    // control characters in Latin-1, so this row tells the two apart.
    QTest::newRow("windows-1252 of the answer")
        << QByteArray(
               "<rss><channel><item><title>\x84Zitat\x93 \x80</title><link>http://a.de/1</link></item></channel></rss>")
        << QByteArray("text/xml; charset=windows-1252") << QStringLiteral("„Zitat“ €");
    // Answer and declaration disagree. Following the answer would turn ç and õ into replacement
    // characters.
    QTest::newRow("the declaration's encoding wins")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body << QByteArray("text/xml; charset=utf-8") << right;
    // The bytes are UTF-8 here. Read as the answer says, ç would come out as "Ã§".
    QTest::newRow("a byte order mark wins")
        << QByteArray("\xef\xbb\xbf<rss><channel><item><title>simula\xc3\xa7\xc3\xb5"
                      "es</title><link>http://a.pt/1</link>"
                      "</item></channel></rss>")
        << QByteArray("text/xml; charset=iso-8859-1") << right;
    // The declaration is there but useless, so it must not stop the reader from asking the answer.
    QTest::newRow("a declared encoding no decoder knows: the answer's charset")
        << "<?xml version=\"1.0\" encoding=\"bogus\"?>" + body << QByteArray("text/xml; charset=iso-8859-1") << right;
    QTest::newRow("a byte order mark wins over the declaration") << QByteArray(
        "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>simula\xc3\xa7\xc3\xb5"
        "es</title><link>http://a.pt/1</link></item></channel></rss>")
                                                                 << QByteArray() << right;
    // Declares "utf16", without the usual hyphen. The next two rows share this text and differ in
    // the bytes made from it.
    const QString wide = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf16\"?>\n<rss><channel><item><title>simulações</title>"
        "<link>http://a.pt/1</link></item></channel></rss>");
    // QString counts 16-bit units, hence twice the size in bytes. They are in the machine's own
    // byte order and carry no mark, so the order has to be recognised from the bytes themselves.
    QTest::newRow("UTF-16 without a byte order mark, under a loose name")
        << QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2) << QByteArray() << right;
    // The text still declares "utf16" while the bytes are UTF-32, so the pattern of the first
    // bytes must outweigh the name: "<" arrives as 00 00 00 3C.
    QTest::newRow("UTF-32 big-endian without a byte order mark") << [&wide] {
        QByteArray out;
        // Goes through whole code points and writes four bytes for each, the highest first.
        for (const char32_t c : wide.toUcs4())
            out += QByteArray(1, char(c >> 24)) + char((c >> 16) & 0xff) + char((c >> 8) & 0xff) + char(c & 0xff);
        return out;
    }() << QByteArray() << right;
    // Each of the two bytes that are no UTF-8 becomes one replacement character, and the feed is
    // still read instead of refused.
    QTest::newRow("no charset anywhere: UTF-8, broken bytes mended")
        << body << QByteArray("application/rss+xml") << QStringLiteral("simula\uFFFD\uFFFDes");
    QTest::newRow("an unknown charset: UTF-8, broken bytes mended")
        << body << QByteArray("text/xml; charset=x-unbekannt") << QStringLiteral("simula\uFFFD\uFFFDes");
}

void TestRealFeeds::charsetOfTheAnswer()
{
    QFETCH(QByteArray, doc);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, title);
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rss, QUrl(), contentType);
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    // On a mismatch QCOMPARE leaves the function, so the line below never reaches into an empty
    // list.
    QCOMPARE(feed.items.size(), 1);
    QCOMPARE(feed.items[0].title, title);
}

// XML allows a declaration at the very beginning of a document and nowhere else. A strict parser
// refuses these feeds, so the blanks have to go before it sees them.
void TestRealFeeds::blanksBeforeTheDeclaration_data()
{
    QTest::addColumn<QByteArray>("doc");
    const QByteArray feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<rss><channel><item><title>Eins</title><link>http://a.de/1</link></item></channel></rss>";
    QTest::newRow("a line break") << "\n" + feed;
    QTest::newRow("blanks and line breaks") << "  \r\n\t \r\n" + feed;
    // Once the mark is taken off, the line break still stands before the declaration, so both have
    // to be removed.
    QTest::newRow("a byte order mark, then a line break") << "\xef\xbb\xbf\n" + feed;
    // The mark is not at the start here and is found only after the blanks are skipped.
    QTest::newRow("a line break, then a byte order mark") << "\r\n\xef\xbb\xbf" + feed;
}

void TestRealFeeds::blanksBeforeTheDeclaration()
{
    QFETCH(QByteArray, doc);
    // The hint says Rdf although the document is RSS, so these rows also show that the hint does
    // not decide.
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rdf);
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    QCOMPARE(itemLines(feed), QStringList{QStringLiteral("Eins | a.de/1")});
}

// XML itself knows five named entities: amp, lt, gt, quot and apos. HTML's others are errors to a
// parser unless a DTD declares them, so they must be replaced before or while the feed is parsed.
void TestRealFeeds::htmlEntities_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QStringList>("expected");
    // Varies title and description and keeps the link fixed, so every row built with it expects
    // "a.de/1".
    const auto rss = [](const QByteArray &title, const QByteArray &description) {
        return rssFeed("", rssItem("<title>" + title + "</title><link>http://a.de/1</link><description>" + description
                                   + "</description>"));
    };
    // The no-break space stays U+00A0 and is not turned into an ordinary blank.
    QTest::newRow("in a title") << rss("Caf&eacute;&nbsp;&ndash; neu&hellip;", "x")
                                << QStringList{QStringLiteral("Café\u00a0– neu… | a.de/1")};
    // The description does not appear in the expected line. The row is there because one
    // undeclared entity anywhere could cost the whole feed.
    QTest::newRow("in a description only")
        << rss("Eins", "a&nbsp;b &mdash; &copy;") << QStringList{QStringLiteral("Eins | a.de/1")};
    // A name may stand for two code points, here U+2242 with the combining stroke U+0338. Case
    // matters as well: &Eacute; is É, &eacute; is é.
    QTest::newRow("one for two characters, and capitals")
        << rss("&NotEqualTilde;&Eacute;", "x") << QStringList{QStringLiteral("\u2242\u0338É | a.de/1")};
    // Three cases in one title: "&T" has no semicolon, "&unbekannt;" has no meaning, and "&amp;"
    // is resolved as usual. The description ends in an ampersand directly before its closing tag.
    QTest::newRow("an unknown entity and a bare ampersand stay as written")
        << rss("AT&T &unbekannt; &amp; Co", "x &") << QStringList{QStringLiteral("AT&T &unbekannt; & Co | a.de/1")};
    // Inside CDATA an ampersand is plain text, so "&amp;" and "&nbsp;" must come through
    // literally, while the &auml; right behind the section is replaced.
    QTest::newRow("a CDATA section keeps its text")
        << rss("<![CDATA[Fish &amp; Chips &nbsp;]]> &auml;", "x")
        << QStringList{QStringLiteral("Fish &amp; Chips &nbsp; ä | a.de/1")};
    QTest::newRow("in a link") << rssFeed("", rssItem("<title>Eins</title><link>http://a.de/?a=1&nbsp;</link>"))
                               << QStringList{QStringLiteral("Eins | a.de/?a=1\u00a0")};
    // The document type refers to an outside DTD. Entities are still replaced behind it, and one
    // that HTML does not know stays as written.
    QTest::newRow("behind RSS 0.91's document type") << QByteArray(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\"\n"
        " \"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n<rss version=\"0.91\"><channel><title>K</title>"
        "<item><title>M&uuml;nchen &amp; K&ouml;ln&nbsp;&euro; &fremd;</title><link>http://a.de/1</link></item>"
        "</channel></rss>") << QStringList{QStringLiteral("München & Köln\u00a0€ &fremd; | a.de/1")};
    QTest::newRow("in an Atom title") << QByteArray(
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>Br&uuml;cke</title>"
        "<link href=\"http://a.de/1\"/></entry></feed>")
                                      << QStringList{QStringLiteral("Brücke | a.de/1")};
}

void TestRealFeeds::htmlEntities()
{
    QFETCH(QByteArray, doc);
    QFETCH(QStringList, expected);
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rss);
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    QCOMPARE(itemLines(feed), expected);

    // A feed that is broken for other reasons is still refused, with its reason.
    const FeedItems broken = readFeedBytes(doc + "<offen>", FeedDialect::Rss);
    // Uses the same documents with an open tag after the root. Mending entities must not make the
    // reader lenient towards other errors in the same text.
    QVERIFY(!broken.ok);
    QVERIFY2(broken.errorText.startsWith(QStringLiteral("Ungültiges XML")), qPrintable(broken.errorText));
}

// The base of a link is the nearest xml:base around it. A relative one is itself resolved against
// the next one outwards, and the feed's own address comes last.
void TestRealFeeds::relativeLinksUnderXmlBase_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("address"); // where the feed came from
    QTest::addColumn<QStringList>("expected");
    const QString from = QStringLiteral("https://www.example.org/feeds/news.xml");
    // The last part of the address is dropped, leaving /feeds/; ".." leads up to the root, and
    // news/1.html is added there.
    QTest::newRow("rss: against the feed's address")
        << rssFeed("", rssItem("<title>Eins</title><link>../news/1.html</link>")) << from
        << QStringList{QStringLiteral("Eins | https://www.example.org/news/1.html")};
    // An absolute xml:base replaces the feed's address altogether, so neither its host nor its
    // https remains.
    QTest::newRow("rss: the channel's xml:base") << QByteArray(
        "<rss><channel xml:base=\"http://blog.example.org/\"><item><title>Eins</title><link>2026/eins</link>"
        "</item></channel></rss>") << from << QStringList{QStringLiteral("Eins | blog.example.org/2026/eins")};
    QTest::newRow("rss: the item's xml:base below the root's")
        << QByteArray("<rss xml:base=\"https://example.org/a/\"><channel><item xml:base=\"b/\"><title>Eins</title>"
                      "<link>eins</link></item><item><title>Zwei</title><link>/zwei</link></item></channel></rss>")
        << from
        << QStringList{QStringLiteral("Eins | https://example.org/a/b/eins"),
                       QStringLiteral("Zwei | https://example.org/zwei")};
    // The link's own base comes before all others. The second link names a host but no scheme and
    // takes https from the feed's address.
    QTest::newRow("rss: the link's own xml:base, and one without a scheme")
        << rssFeed("", rssItem("<title>Eins</title><link xml:base=\"https://cdn.example.org/x/\">eins</link>")
                           + rssItem("<title>Zwei</title><link>//cdn.example.org/zwei</link>"))
        << from
        << QStringList{QStringLiteral("Eins | https://cdn.example.org/x/eins"),
                       QStringLiteral("Zwei | https://cdn.example.org/zwei")};
    // The base uses https, but an absolute link does not take over its scheme; the expected line
    // shows the http form.
    QTest::newRow("rss: an absolute link stays as written")
        << QByteArray("<rss xml:base=\"https://example.org/\"><channel><item><title>Eins</title>"
                      "<link>http://www.heise.de/1.html</link></item></channel></rss>")
        << from << QStringList{QStringLiteral("Eins | www.heise.de/1.html")};
    // A scheme makes the text absolute, so it is not joined to the feed's address. As it is not a
    // web address, the item keeps its title and gets an empty link.
    QTest::newRow("rss: another scheme stays, and is no link")
        << rssFeed("", rssItem("<title>Eins</title><link>javascript:alert(1)</link>")) << from
        << QStringList{QStringLiteral("Eins | ")};
    // Channel and item are in no namespace at all here and are accepted, unlike elements of a
    // foreign one.
    QTest::newRow("rdf: the root's xml:base") << QByteArray(
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xml:base=\"http://example.org/rdf/\">"
        "<channel><title>K</title></channel><item><title>Eins</title><link>eins.html</link></item></rdf:RDF>")
                                              << from
                                              << QStringList{QStringLiteral("Eins | example.org/rdf/eins.html")};
    // Without an address and without xml:base the relative link cannot be completed. The item
    // stays, and a bare "eins.html" is not passed on as a link.
    QTest::newRow("rss: nowhere to resolve against")
        << rssFeed("", rssItem("<title>Eins</title><link>eins.html</link>")) << QString()
        << QStringList{QStringLiteral("Eins | ")};
}

void TestRealFeeds::relativeLinksUnderXmlBase()
{
    QFETCH(QByteArray, doc);
    QFETCH(QString, address);
    QFETCH(QStringList, expected);
    const FeedItems feed = readFeedBytes(doc, FeedDialect::Rss, QUrl(address));
    QVERIFY2(feed.ok, qPrintable(feed.errorText));
    QCOMPARE(itemLines(feed), expected);
}

// In Atom 0.3 a title's type says what it contains and its mode how that is packed into the XML.
// The rows combine the two, since the same characters read differently under another pair.
void TestRealFeeds::atom03_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QStringList>("expected");
    // An entry may have several links; rel decides, and the one for editing is not for the reader.
    QTest::newRow("plain title, alternate link") << QByteArray(
        "<entry><title>Eins</title><link rel=\"alternate\" type=\"text/html\" href=\"http://a.de/1\"/>"
        "<link rel=\"service.edit\" type=\"application/x.atom+xml\" href=\"http://a.de/edit/1\"/></entry>")
                                                 << QStringList{QStringLiteral("Eins | a.de/1")};
    // There are two layers to undo. The XML parser turns "&amp;amp;" into "&amp;" and the escaped
    // tags into real ones; reading that as HTML drops the tags and leaves a single "&".
    QTest::newRow("escaped html title") << QByteArray(
        "<entry><title type=\"text/html\" mode=\"escaped\">&lt;b&gt;Zwei&lt;/b&gt; &amp;amp; mehr</title>"
        "<link rel=\"alternate\" href=\"http://a.de/2\"/></entry>")
                                        << QStringList{QStringLiteral("Zwei & mehr | a.de/2")};
    // The title's text is spread over a child element and the text behind it, so both have to be
    // collected: "Drei" and " jetzt".
    QTest::newRow("inline xhtml title") << QByteArray(
        "<entry><title type=\"application/xhtml+xml\" mode=\"xml\"><b xmlns=\"http://www.w3.org/1999/xhtml\">Drei</b>"
        " jetzt</title><link rel=\"alternate\" href=\"http://a.de/3\"/></entry>")
                                        << QStringList{QStringLiteral("Drei jetzt | a.de/3")};
    // Escaped like the HTML title above, but the type is plain text, so the work ends after the
    // XML layer and "<b>" is shown as characters.
    QTest::newRow("escaped plain text stays text")
        << QByteArray("<entry><title type=\"text/plain\" mode=\"escaped\">a &lt;b&gt; c</title>"
                      "<link rel=\"alternate\" href=\"http://a.de/4\"/></entry>")
        << QStringList{QStringLiteral("a <b> c | a.de/4")};
    // Eight base64 characters with one "=" hold five bytes, while the expected title has four
    // letters: the ü takes two, so the decoded bytes are read as UTF-8.
    QTest::newRow("base64 title") << QByteArray(
        "<entry><title mode=\"base64\">RsO8bmY=</title><link rel=\"alternate\" href=\"http://a.de/5\"/></entry>")
                                  << QStringList{QStringLiteral("Fünf | a.de/5")};
    // Gathering all text below the title would pull in the script's source. The element is left
    // out together with its content, and the words around it are joined.
    QTest::newRow("a script in an xhtml title is not shown") << QByteArray(
        "<entry><title type=\"application/xhtml+xml\" mode=\"xml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">sicher"
        "<script type=\"text/javascript\">location.href='http:/'+'/x.de/';</script> und gut</div></title>"
        "<link rel=\"alternate\" href=\"http://a.de/7\"/></entry>")
                                                             << QStringList{QStringLiteral("sicher und gut | a.de/7")};
    QTest::newRow("relative link under xml:base") << QByteArray(
        "<entry xml:base=\"http://a.de/archiv/\"><title>Sechs</title><link rel=\"alternate\" href=\"6.html\"/></entry>")
                                                  << QStringList{QStringLiteral("Sechs | a.de/archiv/6.html")};
}

void TestRealFeeds::atom03()
{
    QFETCH(QByteArray, entries);
    QFETCH(QStringList, expected);
    // The feed has an alternate link of its own outside the entries. It must not add a line to the
    // result.
    const QByteArray doc
        = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\">"
          "<title>Kanal</title><link rel=\"alternate\" type=\"text/html\" href=\"http://a.de/\"/>"
          + entries + "</feed>";
    // Neither hint is Atom, so the dialect checked below can come from the document alone.
    for (FeedDialect catalogue : {FeedDialect::Rdf, FeedDialect::Rss}) {
        const FeedItems feed = readFeedBytes(doc, catalogue);
        QVERIFY2(feed.ok, qPrintable(feed.errorText));
        QCOMPARE(int(feed.dialect), int(FeedDialect::Atom));
        QCOMPARE(itemLines(feed), expected);
    }
}

// Runs with a core application and no GUI. The .moc include is needed here too, as the class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestRealFeeds)
#include "tst_realfeeds.moc"
