// The feed reader against the older reading of the feed as a tree, which cut
// every RDF item out of its whole text and paired the n-th title with the
// n-th link of an RSS document:
//  - the publishers' feeds in the shape the fixtures have give exactly the
//    same headlines as they did, each read as its own source;
//  - for every fixture feed, every seed and kept input of the feed fuzz
//    target and a table of awkward documents, the reader refuses only what
//    the tree refused (it mends more), and never reads a document the tree
//    refused for its entity declarations or its depth.
#include "domfeedreader.h"
#include "feeds/feedreader.h"

#include "feedfixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

using namespace kivo;

namespace {
// Puts a whole result into one string, so a single comparison covers acceptance, item count,
// order, titles and links, and a failed row prints both sides readably. The dialect is left out of
// it, so a check on that needs its own comparison.
QString describe(const FeedItems &feed)
{
    // The error text is part of the string, so two refusals count as equal only when they are
    // worded alike.
    if (!feed.ok)
        return QStringLiteral("refused: ") + feed.errorText;
    QStringList lines{QStringLiteral("%1 items").arg(feed.items.size())};
    for (const Headline &item : feed.items)
        lines << item.title + QStringLiteral(" | ") + item.link;
    return lines.join(QLatin1Char('\n'));
}

// Every file below a folder, as rows named after it.
void addFiles(const QString &folder, const QString &label, bool sourceInFirstByte)
{
    // Subfolders are walked too, directories themselves are not listed, and a folder without files
    // simply adds no rows.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    // QDirIterator promises no order, so the paths are sorted to keep the row order the same on
    // each machine.
    paths.sort();
    for (const QString &path : std::as_const(paths)) {
        QFile file(path);
        // On failure the macro returns from this helper only; the calling data function goes on
        // with its next folder.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray bytes = file.readAll();
        const QString name = label + QLatin1Char('/') + QDir(folder).relativeFilePath(path);
        // One value is streamed per row, so the caller must have declared exactly one QByteArray
        // column before calling this.
        QTest::newRow(qPrintable(name)) << bytes;
        // A fuzz input names its source in the first byte; the rest is the body.
        if (sourceInFirstByte && !bytes.isEmpty())
            QTest::newRow(qPrintable(name + QStringLiteral(" (body)"))) << bytes.mid(1);
    }
}
} // namespace

// Qt Test runs a slot once for each row that its partner ending in _data has added. Both tests
// feed the same bytes to the stream reader and to the tree reader and compare the outcomes.
class TestFeedReaderDiff : public QObject
{
    Q_OBJECT
private slots:
    void publishersFeedsAsBefore_data();
    void publishersFeedsAsBefore();
    void refusesOnlyWhatTheTreeRefused_data();
    void refusesOnlyWhatTheTreeRefused();
};

// Gives each source three rows (its fixture, four made-up items, no items), all in the dialect and
// shape its catalogue entry names, and adds one Latin-1 document at the end.
void TestFeedReaderDiff::publishersFeedsAsBefore_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<int>("source");
    // An unreadable file comes back as an empty array, so the emptiness check in the loop catches
    // a missing fixture as well as an empty one.
    const auto file = [](const QString &path) {
        QFile f(QStringLiteral(KIVO_SOURCE_DIR "/tests/fixtures/feeds/") + path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const QString name = info.subscriptionKey;
        // The folder in the lambda already ends in a slash, so the path goes in without its first
        // character.
        QByteArray fixture = file(info.path.mid(1));
        // Leaves the data function at once, so the sources after the failing one get no rows in
        // that run.
        QVERIFY2(!fixture.isEmpty(), qPrintable(info.path));
        QTest::newRow(qPrintable(name + QStringLiteral(": fixture"))) << fixture << int(source);
        const QList<fixtures::Item> items = fixtures::numbered(QStringLiteral("Meldung"),
                                                               QStringLiteral("http://www.heise.de/n"), 4);
        // A first item index of 2 belongs to the RDF shape with an image beside the channel, hence
        // the flag. The tree reader is given the same index later, so document and index have to
        // match.
        const QByteArray shaped = info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                   : fixtures::rdf(items, info.firstItemIndex == 2);
        QTest::newRow(qPrintable(name + QStringLiteral(": four items"))) << shaped << int(source);
        // A feed without items must still be read: the test insists on an accepted result, and
        // both sides then say "0 items".
        QByteArray empty = info.dialect == FeedDialect::Rss ? fixtures::rss({})
                                                            : fixtures::rdf({}, info.firstItemIndex == 2);
        QTest::newRow(qPrintable(name + QStringLiteral(": no items"))) << empty << int(source);
    }
    // The text is built with an ASCII placeholder and the raw Latin-1 bytes are put in afterwards,
    // so that the bytes fit the declared encoding whatever the fixture helper does with its
    // strings.
    QByteArray latin1 = fixtures::rdf({{QStringLiteral("PLATZHALTER"), QStringLiteral("http://www.heise.de/1")}}, false,
                                      "ISO-8859-1");
    // The literal is split after \xdf because a hex escape takes in every hex digit that follows;
    // written in one piece, the "e" would become part of the escape.
    latin1.replace("PLATZHALTER", "Gr\xfc\xdf"
                                  "e aus K\xf6ln &amp; mehr");
    QTest::newRow("heise: latin-1") << latin1 << int(nsHeise);
}

void TestFeedReaderDiff::publishersFeedsAsBefore()
{
    QFETCH(QByteArray, doc);
    QFETCH(int, source);
    const NewsSourceInfo &info = sourceInfo(NewsSource(source));
    const FeedItems stream = readFeedBytes(doc, info.dialect);
    // The tree reader needs the index of the first item as well; the stream reader gets by with
    // the dialect.
    const FeedItems tree = reference::readFeedBytesDom(doc, info.dialect, info.firstItemIndex);
    // Without this check, two refusals with the same error text would pass as equal headlines.
    QVERIFY(stream.ok);
    QCOMPARE(describe(stream), describe(tree));
}

// The rows carry no source, because the test reads each document as every source in turn. Rows
// need not be valid feeds; many are broken on purpose, to see which reader refuses them.
void TestFeedReaderDiff::refusesOnlyWhatTheTreeRefused_data()
{
    QTest::addColumn<QByteArray>("doc");
    addFiles(QStringLiteral(KIVO_SOURCE_DIR "/tests/fixtures/feeds"), QStringLiteral("fixtures"), false);
    // Seeds and regressions go in twice, whole and without their first byte, so the feed body
    // behind the source byte is tested as a document too.
    addFiles(QStringLiteral(KIVO_SOURCE_DIR "/fuzz/corpus/feed"), QStringLiteral("seeds"), true);
    addFiles(QStringLiteral(KIVO_SOURCE_DIR "/fuzz/regressions/feed"), QStringLiteral("regressions"), true);

    const QList<fixtures::Item> items = fixtures::numbered(QStringLiteral("Meldung"),
                                                           QStringLiteral("http://www.heise.de/n"), 4);
    QTest::newRow("rdf") << fixtures::rdf(items);
    QTest::newRow("rdf with image") << fixtures::rdf(items, true);
    QTest::newRow("rss") << fixtures::rss(items);
    QTest::newRow("entity bomb") << fixtures::entityBomb();

    // An opened RDF document with its channel already closed. Rows append their items and must
    // close the root themselves, except where the missing end is the point.
    const QByteArray rdfHead = "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"x\"><channel><title>K</title></channel>";
    // Text, a comment, an instruction and CDATA stand between the channel and the items. The
    // no-break space between the two items is ordinary text to XML, not white space.
    QTest::newRow("text, comment, instruction and CDATA below the root")
        << rdfHead
               + "freier Text http://a.de/1<!-- Kommentar http://b.de/2 --><?pi Daten http://c.de/3?>"
                 "<![CDATA[ ]]><item>T http://d.de/4</item>\u00a0<item><title>A</title> "
                 "<link>http://e.de/5</link></item>"
                 "</rdf:RDF>";
    // The comment splits the title into two pieces of text, "Vor" and "her", and the CDATA lies
    // between title and link.
    QTest::newRow("comments and CDATA inside items") << rdfHead
                                                            + "<item><title>Vor<!-- nein -->her</title><![CDATA[ Mitte "
                                                              "]]><link>http://f.de/6</link></item></rdf:RDF>";
    // The address is enclosed in &lt; and &gt;, so the brackets appear only once the references
    // are resolved.
    QTest::newRow("entity references") << rdfHead + "<item>A &amp; B &#x41; &lt;http://g.de/7&gt;</item></rdf:RDF>";
    QTest::newRow("rss with nested and stray titles and links") << QByteArray(
        "<rss><channel><title>K</title><link>http://k.de/</link><image><title>L</title><link>http://l.de/</link></"
        "image>"
        "<item><title>Außen <title>innen</title> Ende</title><link>http://m.de/<link>http://n.de/</link></link></item>"
        "<item><link>http://o.de/</link></item><atom:link xmlns:atom=\"a\" href=\"x\">http://p.de/</atom:link>"
        "<link/><title>spät</title></channel></rss>");
    QTest::newRow("rss with more titles than links") << QByteArray(
        "<rss><title>1</title><title>2</title><title>3</title><link>http://a.de/</link><link>http://b.de/</link>"
        "<link>http://c.de/</link></rss>");
    // The prefix x is bound to no namespace, which a namespace-aware parser reports as an error
    // although the tags are balanced.
    QTest::newRow("rss with an undeclared prefix")
        << QByteArray("<rss><x:title>T</x:title><x:link>http://a.de/</x:link>"
                      "<title>A</title><link>http://b.de/</link><title>B</title>"
                      "<link>http://c.de/</link></rss>");
    // The root is none of the feed roots the other rows use, and the link sits inside the title.
    QTest::newRow("a title that is the root")
        << QByteArray("<title>Wurzel http://a.de/<link>http://b.de/</link></title>");
    // This row and the next two hold no root element at all.
    QTest::newRow("blank only") << QByteArray(" \n\t ");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("only a declaration") << QByteArray("<?xml version=\"1.0\"?>");
    QTest::newRow("text after the root") << rdfHead + "</rdf:RDF>Nachklapp";
    QTest::newRow("tag mismatch") << rdfHead + "<item>x</itm></rdf:RDF>";
    QTest::newRow("cut short") << rdfHead + "<item>x";
    // XML itself predefines just five entities, and nbsp is not among them.
    QTest::newRow("undeclared entity") << rdfHead + "<item>&nbsp; http://a.de/</item></rdf:RDF>";
    // The document type names an external DTD but declares nothing itself, so &auml; has no
    // declaration within the document.
    QTest::newRow("doctype without entities") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE rss PUBLIC \"-//Netscape//DTD RSS 0.91//EN\" "
        "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\"><rss><title>a</title><link>http://a.de/</link>"
        "<title>b</title><link>http://b.de/</link><title>c &auml;</title><link>http://c.de/</link></rss>");
    // XML allows a document type only before the root. This one declares an element, not an
    // entity.
    QTest::newRow("document type inside the body")
        << rdfHead + "<item>T http://a.de/\n<!DOCTYPE rdf [<!ELEMENT rdf ANY>]></item></rdf:RDF>";
    QTest::newRow("two document types") << QByteArray("<!DOCTYPE r><!DOCTYPE r><r><c/><i>T http://a.de/</i></r>");
    // An XML declaration is allowed only at the very start of a document.
    QTest::newRow("declaration inside the body")
        << rdfHead + "<item><?xml version=\"1.0\"?>T http://a.de/</item></rdf:RDF>";
    QTest::newRow("external entity") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<r><c/><item>&x; http://x.de/1</item></r>");
    // U+0001 is not a legal character in XML 1.0, not even as a reference.
    QTest::newRow("control byte mended") << rdfHead + "<item>Steuer\x01zeichen http://a.de/1</item></rdf:RDF>";
    // 0xC3 opens a two-byte sequence, but the bracket after it is no continuation byte.
    QTest::newRow("broken UTF-8 mended") << rdfHead + "<item>kaputt \xc3( http://a.de/1</item></rdf:RDF>";
    QTest::newRow("latin-1 declared") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><c/><i>Gr\xfc\xdf"
        "e http://a.de/</i></r>");
    // The length is passed because the text is full of zero bytes, and a plain C string would end
    // at the first.
    QTest::newRow("UTF-16 with BOM") << QByteArray(
        "\xff\xfe<\0r\0>\0<\0c\0/\0>\0<\0i\0>\0T\0 \0h\0t\0t\0p\0:\0/\0/\0a\0.\0d\0e\0/\0<\0/\0i\0>\0<\0/\0r\0>\0", 62);
    // The 300 elements are never closed, so this document is both deep and cut short; the next row
    // closes all of its own.
    QByteArray deep = "<r>";
    for (int i = 0; i < 300; ++i)
        deep += "<d>";
    QTest::newRow("300 levels deep") << deep;
    QTest::newRow("300 levels deep behind an undeclared prefix")
        << QByteArray("<r><a:b>x</a:b>") + QByteArray("<d>").repeated(300) + QByteArray("</d>").repeated(300) + "</r>";
    // The root and 255 nested elements make 256 levels.
    QTest::newRow("256 levels deep") << QByteArray("<r>") + QByteArray("<d>").repeated(255) + "T http://a.de/"
                                            + QByteArray("</d>").repeated(255) + "</r>";
    QTest::newRow("long title") << rdfHead + "<item>" + QByteArray(3000, 'w') + " http://a.de/</item></rdf:RDF>";
    // Each document is read under each source, so this row and the next meet sources of the other
    // dialect as well.
    QTest::newRow("rss root under an rdf source") << QByteArray(
        "<rss><channel><title>K</title><link>http://k.de/</link><item><title>A</title>"
        "<link>http://a.de/1</link></item><item><title>B</title><link>http://b.de/2</link></item></channel></rss>");
    QTest::newRow("rdf root under an rss source")
        << rdfHead
               + "<image><title>L</title><link>http://l.de/</link></image><item><title>A</title><link>http://a.de/1</"
                 "link></item>"
                 "<item><title>B</title><link>http://b.de/2</link></item></rdf:RDF>";
    // The root is named like an Atom feed but lies in another namespace than the one in the next
    // row, and its link is text instead of an href attribute.
    QTest::newRow("feed root outside the atom namespace")
        << QByteArray("<feed xmlns=\"http://purl.org/atom/ns#\"><title>K</title><link>http://k.de/</link>"
                      "<entry><title>A</title><link>http://a.de/1</link></entry></feed>");
    QTest::newRow("atom feed") << QByteArray(
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>K</title><entry><title>A</title>"
        "<link href=\"http://a.de/1\"/></entry></feed>");
    // In the item's whole text the address in the title comes before the one in the link element,
    // so cutting at the first scheme and reading the element give different links.
    QTest::newRow("https link in a title")
        << rdfHead + "<item><title>Titel https://b.de/x</title><link>http://a.de/</link></item></rdf:RDF>";
}

// Checks one direction in general and the other for two reasons only: a refusal by the stream
// reader needs a refusal by the tree, while the stream reader may accept what the tree refused,
// unless the reason was entity declarations or depth.
void TestFeedReaderDiff::refusesOnlyWhatTheTreeRefused()
{
    QFETCH(QByteArray, doc);
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const FeedItems stream = readFeedBytes(doc, info.dialect);
        const FeedItems tree = reference::readFeedBytesDom(doc, info.dialect, info.firstItemIndex);
        // A refusal has to be complete: no items read before the error may be left over, and the
        // reason must be given.
        if (!stream.ok) {
            QVERIFY2(!tree.ok, qPrintable(describe(stream)));
            QVERIFY(stream.items.isEmpty());
            QVERIFY(!stream.errorText.isEmpty());
        }
        // The reason is recognised by words in the tree reader's error text. If that wording
        // changes, this check no longer applies to any row, and nothing fails to show it.
        if (!tree.ok
            && (tree.errorText.contains(QLatin1String("Entity-Deklarationen"))
                || tree.errorText.contains(QLatin1String("zu tief verschachtelt"))))
            QVERIFY2(!stream.ok, qPrintable(describe(stream)));
        // The tree knew no Atom 0.3; every other format is told alike.
        if (stream.ok && tree.ok && stream.dialect != FeedDialect::Atom)
            QCOMPARE(int(stream.dialect), int(tree.dialect));
    }
}

// Runs with a QCoreApplication and no GUI. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestFeedReaderDiff)
#include "tst_feedreaderdiff.moc"
