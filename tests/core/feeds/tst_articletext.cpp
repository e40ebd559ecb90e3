/*
 * Checks how a downloaded article page is reduced to its text block and how its addresses are made
 * absolute. The slots follow the path of a page: splitLines() turns bytes into lines,
 * cutToArticleBlock() trims them by the site table and returns a credit, and rewrite() runs once
 * for each code that pageCodes() finds in the link. articleBlock() drives these steps together,
 * while the other tests take them singly. Each test builds its own extractor from host names, so
 * no state passes from one to another and nothing is downloaded.
 */
#include "feeds/articletext.h"

#include <QtTest>

using namespace kivo;

using Lines = QList<QByteArray>;

namespace {

QString credit(const char *publisher)
{
    return QString(9, QLatin1Char(' ')) + QStringLiteral("- Meldung ") + QChar(0x00A9) + QStringLiteral(" by ")
           + QLatin1String(publisher);
}

// Ends the last line with CR LF as well. splitLines() starts no new line after a final break, so
// it gives back just the lines passed in here.
QByteArray page(const Lines &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// Joins the codes into one string, so that a table row can state them as a word and a failure
// prints readably.
QString codesText(const QList<QChar> &codes)
{
    QString text;
    for (QChar code : codes)
        text += code;
    return text;
}

} // namespace

// QtTest runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table for its namesake, which then runs once per row. Column names and
// types must agree with the QFETCH lines there.
class TestArticleText : public QObject
{
    Q_OBJECT
private slots:
    void siteTable();
    void splitAndJoin_data();
    void splitAndJoin();
    void pageCodes_data();
    void pageCodes();
    void articleBlock_data();
    void articleBlock();
    void rewrite_data();
    void rewrite();
    void addressOpener_data();
    void addressOpener();
};

void TestArticleText::siteTable()
{
    // The two hosts differ, so a mix-up of Heise and Golem would show in the patterns and in the
    // roots.
    const ArticleText extractor(QStringLiteral("127.0.0.1:8081"), QStringLiteral("127.0.0.1:8082"));
    const QList<SiteRule> &table = extractor.siteTable();
    // A failed QCOMPARE leaves the function, so the indexing below is reached only with four rows.
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(int(table.size()), 4);

    // The order of rows is part of the check, because a link can match more than one and the later
    // row then works on what the earlier one left.
    QCOMPARE(table[0].pattern, QStringLiteral("127.0.0.1:8081/security/"));
    QCOMPARE(table[0].firstMarker, QByteArray("<!-- Text -->"));
    QCOMPARE(table[0].lastMarker, QByteArray("<!-- news-steuerung anfang -->"));
    QCOMPARE(table[0].credit, credit("Heise Security"));

    QCOMPARE(table[1].pattern, QStringLiteral("127.0.0.1:8081/mobil/"));
    QCOMPARE(table[1].firstMarker, QByteArray("<HEISETEXT>"));
    QCOMPARE(table[1].lastMarker, QByteArray("</HEISETEXT>"));
    QCOMPARE(table[1].credit, credit("Heise Mobil"));

    // The path follows the host directly in the pattern, so a link to /mobil/newsticker/meldung
    // contains the pattern of the row above but not this one. The end marker is shared with that
    // row, the start marker is not.
    QCOMPARE(table[2].pattern, QStringLiteral("127.0.0.1:8081/newsticker/meldung"));
    QCOMPARE(table[2].firstMarker, QByteArray("<!-- Meldung -->"));
    QCOMPARE(table[2].lastMarker, QByteArray("</HEISETEXT>"));
    QCOMPARE(table[2].credit, credit("Heise Online"));

    // The host alone, with no path, so any article address on it qualifies.
    QCOMPARE(table[3].pattern, QStringLiteral("127.0.0.1:8082"));
    QCOMPARE(table[3].firstMarker, QByteArray("<h3 class=\"artikelhead\">"));
    QCOMPARE(table[3].lastMarker, QByteArray("<!-- KOMMENTARE -->"));
    QCOMPARE(table[3].credit, credit("Golem"));

    // Scheme, host and closing slash, kept as bytes because they are put into page lines that are
    // never decoded.
    QCOMPARE(extractor.heiseRoot(), QByteArray("http://127.0.0.1:8081/"));
    QCOMPARE(extractor.golemRoot(), QByteArray("http://127.0.0.1:8082/"));
}

// The third column is not always the first one again: joining ends every line with CR LF, whatever
// break the page had or lacked.
void TestArticleText::splitAndJoin_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QByteArray>("joined");

    QTest::newRow("empty page") << QByteArray() << Lines{} << QByteArray();
    QTest::newRow("one line without break") << QByteArray("abc") << Lines{"abc"} << QByteArray("abc\r\n");
    QTest::newRow("final break starts no line") << QByteArray("abc\r\n") << Lines{"abc"} << QByteArray("abc\r\n");
    // CR followed by LF is one break, so c and d are neighbours with no empty line between them.
    QTest::newRow("CR, LF and CR LF mixed")
        << QByteArray("a\rb\nc\r\nd") << Lines{"a", "b", "c", "d"} << QByteArray("a\r\nb\r\nc\r\nd\r\n");
    QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\nb\n\nc\r\rd\n") << Lines{"a", "", "b", "", "c", "", "d"}
                                      << QByteArray("a\r\n\r\nb\r\n\r\nc\r\n\r\nd\r\n");
    // The reverse order does not pair up: LF ends the a, CR ends an empty line, and b follows.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << Lines{"a", "", "b"} << QByteArray("a\r\n\r\nb\r\n");
    // Read as CR LF, LF, CR: three breaks, hence three empty lines and not four.
    QTest::newRow("only breaks") << QByteArray("\r\n\n\r") << Lines{"", "", ""} << QByteArray("\r\n\r\n\r\n");
    // The literals are split because a hex escape takes in all hex digits that follow; the e after
    // \xdf would become part of the number. The bytes are not valid UTF-8 and must come through
    // unchanged, as must blanks at either end.
    QTest::newRow("bytes and blanks kept") << QByteArray("  Gr\xfc\xdf"
                                                         "e\t \r\n\xe4\xf6\xfc")
                                           << Lines{QByteArray("  Gr\xfc\xdf"
                                                               "e\t "),
                                                    QByteArray("\xe4\xf6\xfc")}
                                           << QByteArray("  Gr\xfc\xdf"
                                                         "e\t \r\n\xe4\xf6\xfc\r\n");
}

void TestArticleText::splitAndJoin()
{
    QFETCH(QByteArray, page);
    QFETCH(Lines, lines);
    QFETCH(QByteArray, joined);

    const Lines split = ArticleText::splitLines(page);
    QCOMPARE(split, lines);
    // States the rule for each line by itself, so a leftover break is reported with the line that
    // holds it.
    for (const QByteArray &line : split)
        QVERIFY2(!line.contains('\r') && !line.contains('\n'), line.constData());
    // Joining starts from the expected lines, and splitting the result must give them back. The
    // original page need not return, since its breaks have been unified.
    QCOMPARE(ArticleText::joinCrLf(lines), joined);
    QCOMPARE(ArticleText::splitLines(joined), lines);
}

void TestArticleText::pageCodes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("codes");

    QTest::newRow("heise") << QStringLiteral("www.heise.de/newsticker/meldung/1.html") << QStringLiteral("r");
    QTest::newRow("golem") << QStringLiteral("www.golem.de/0612/1.html") << QStringLiteral("g");
    QTest::newRow("pcwelt") << QStringLiteral("www.pcwelt.de/news/1.html") << QStringLiteral("p");
    QTest::newRow("computerbase") << QStringLiteral("www.computerbase.de/2026-01/1") << QStringLiteral("c");
    // The words stand in the link as c, p, g, r, yet the codes come out as r, g, p, c. Words in
    // the path count just like those in the host.
    QTest::newRow("fixed order, not order in link")
        << QStringLiteral("www.computerbase.de/pcwelt-golem-heise") << QStringLiteral("rgpc");
    // Three times heise gives a single r; a repeated code would make articleBlock() rewrite the
    // same lines again.
    QTest::newRow("each code once") << QStringLiteral("www.heise.de/heise/golem/heise") << QStringLiteral("rg");
    QTest::newRow("letter case counts") << QStringLiteral("www.HEISE.de/Golem/PCWELT") << QString();
    QTest::newRow("no publisher word") << QStringLiteral("example.org/news/1.html") << QString();
}

void TestArticleText::pageCodes()
{
    QFETCH(QString, url);
    QFETCH(QString, codes);
    QCOMPARE(codesText(ArticleText::pageCodes(url)), codes);
}

// Each row gives link, page, lines left after cutting and rewriting, credit and the two hosts. An
// empty credit goes with a page that was not cut. Markers belong to the block: the first and the
// last line of a cut are the markers themselves.
void TestArticleText::articleBlock_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Lines>("expected");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QString>("heiseHost");
    QTest::addColumn<QString>("golemHost");

    const QByteArray steuerung("<!-- news-steuerung anfang -->");
    const QByteArray meldung("<!-- Meldung -->");
    const QByteArray golemHead("<h3 class=\"artikelhead\">");
    const QString heise = QStringLiteral("www.heise.de");
    const QString golem = QStringLiteral("www.golem.de");

    // Everything before the first marker and after the last goes, and the image address gains the
    // host. The blank before the equals sign in the image tag is needed for it to be recognised.
    QTest::newRow("heise security") << QStringLiteral("www.heise.de/security/news/meldung/77.html")
                                    << page({"<html>", "<head><title>heise Security</title></head>", "<!-- Text -->",
                                             "<p>Eine L\xfc"
                                             "cke im Kernel</p>",
                                             "<img src =\"/imgs/18/1.jpg\" alt=\"\">", steuerung,
                                             "<div>Navigation</div>", "</html>"})
                                    << Lines{"<!-- Text -->",
                                             "<p>Eine L\xfc"
                                             "cke im Kernel</p>",
                                             "<img src =\"http://www.heise.de/imgs/18/1.jpg\" alt=\"\">", steuerung}
                                    << credit("Heise Security") << heise << golem;
    QTest::newRow("heise mobil") << QStringLiteral("www.heise.de/mobil/artikel/2.html")
                                 << page({"<html>", "<HEISETEXT>", "<p>Neues Handy</p>", "</HEISETEXT>",
                                          "<p>Werbung</p>"})
                                 << Lines{"<HEISETEXT>", "<p>Neues Handy</p>", "</HEISETEXT>"} << credit("Heise Mobil")
                                 << heise << golem;
    // The cut starts at the Meldung comment, not at the opening HEISETEXT, so the heading between
    // them is dropped. The empty line inside the block stays.
    QTest::newRow("heise newsticker") << QStringLiteral("www.heise.de/newsticker/meldung/123.html")
                                      << page({"<HEISETEXT>", "<h1>Kopf</h1>", meldung, "<p>Text</p>", "",
                                               "<img src =/bild/2.gif>", "</HEISETEXT>", "</body>"})
                                      << Lines{meldung, "<p>Text</p>", "", "<img src =http://www.heise.de/bild/2.gif>",
                                               "</HEISETEXT>"}
                                      << credit("Heise Online") << heise << golem;
    // Code g completes links only, so the image keeps its address from the root.
    QTest::newRow("golem") << QStringLiteral("www.golem.de/0612/49912.html")
                           << page({"<html>", golemHead, "<p>Golem-Text <a HREF=\"/news/1.html\">mehr</a></p>",
                                    "<img src =\"/img/1.jpg\">", "<!-- KOMMENTARE -->", "<div>Forum</div>"})
                           << Lines{golemHead, "<p>Golem-Text <a HREF=\"http://www.golem.de/news/1.html\">mehr</a></p>",
                                    "<img src =\"/img/1.jpg\">", "<!-- KOMMENTARE -->"}
                           << credit("Golem") << heise << golem;
    // Cutting and rewriting are decided separately. No pattern covers /ct/, so all lines stay and
    // the credit is empty, but the word heise in the link still yields code r and with it the
    // absolute image.
    QTest::newRow("other heise section: whole page, images still absolute")
        << QStringLiteral("www.heise.de/ct/artikel/9.html")
        << page({"<html>", meldung, "<img src =\"/ct/bild.jpg\">", "</HEISETEXT>", "</html>"})
        << Lines{"<html>", meldung, "<img src =\"http://www.heise.de/ct/bild.jpg\">", "</HEISETEXT>", "</html>"}
        << QString() << heise << golem;
    QTest::newRow("host must match exactly")
        << QStringLiteral("heise.de/newsticker/meldung/5.html") << page({"<html>", meldung, "<p>x</p>", "</HEISETEXT>"})
        << Lines{"<html>", meldung, "<p>x</p>", "</HEISETEXT>"} << QString() << heise << golem;
    QTest::newRow("marker with leading blanks not recognised")
        << QStringLiteral("www.heise.de/newsticker/meldung/6.html")
        << page({"<html>", "  <!-- Meldung -->", "<p>x</p>", "</HEISETEXT>"})
        << Lines{"<html>", "  <!-- Meldung -->", "<p>x</p>", "</HEISETEXT>"} << QString() << heise << golem;
    QTest::newRow("marker letter case counts")
        << QStringLiteral("www.heise.de/mobil/7.html") << page({"<html>", "<heisetext>", "<p>x</p>", "</heisetext>"})
        << Lines{"<html>", "<heisetext>", "<p>x</p>", "</heisetext>"} << QString() << heise << golem;
    // With only one marker there is no partial cut up to the end of the page; the page stays whole
    // and gets no credit.
    QTest::newRow("last marker missing") << QStringLiteral("www.heise.de/newsticker/meldung/8.html")
                                         << page({"<html>", meldung, "<p>x</p>", "</html>"})
                                         << Lines{"<html>", meldung, "<p>x</p>", "</html>"} << QString() << heise
                                         << golem;
    QTest::newRow("first marker missing")
        << QStringLiteral("www.golem.de/9.html") << page({"<html>", "<p>x</p>", "<!-- KOMMENTARE -->"})
        << Lines{"<html>", "<p>x</p>", "<!-- KOMMENTARE -->"} << QString() << heise << golem;
    // Both markers are present, but the last one is at index 0 and the first at index 1, so they
    // enclose nothing and the page is left as it is.
    QTest::newRow("last marker only before the first")
        << QStringLiteral("www.heise.de/newsticker/meldung/10.html") << page({"</HEISETEXT>", meldung, "<p>x</p>"})
        << Lines{"</HEISETEXT>", meldung, "<p>x</p>"} << QString() << heise << golem;
    // The end marker stands at indexes 0, 4 and 6 and the start marker at 2. The block runs from 2
    // to 6, five lines, with the inner end marker kept as ordinary text.
    QTest::newRow("cut at the last of several last markers")
        << QStringLiteral("www.heise.de/newsticker/meldung/11.html")
        << page({"</HEISETEXT>", "<p>Kopf</p>", meldung, "<p>a</p>", "</HEISETEXT>", "<p>b</p>", "</HEISETEXT>",
                 "<p>Fuss</p>"})
        << Lines{meldung, "<p>a</p>", "</HEISETEXT>", "<p>b</p>", "</HEISETEXT>"} << credit("Heise Online") << heise
        << golem;
    // Start markers at 1 and 3, end marker at 5: the wider range from 1 to 5 is taken, so the
    // paragraph between the two start markers is not lost.
    QTest::newRow("cut at the first of several first markers")
        << QStringLiteral("www.heise.de/mobil/12.html")
        << page({"<p>Kopf</p>", "<HEISETEXT>", "<p>a</p>", "<HEISETEXT>", "<p>b</p>", "</HEISETEXT>", "<p>Fuss</p>"})
        << Lines{"<HEISETEXT>", "<p>a</p>", "<HEISETEXT>", "<p>b</p>", "</HEISETEXT>"} << credit("Heise Mobil") << heise
        << golem;
    // Written out instead of built by page(), which would only produce CR LF. The markers are
    // found because the page has been split at every kind of break beforehand.
    QTest::newRow("page with bare LF and CR breaks")
        << QStringLiteral("www.heise.de/mobil/13.html")
        << QByteArray("<p>Kopf</p>\n<HEISETEXT>\r<p>a</p>\n\n</HEISETEXT>\r<p>Fuss</p>")
        << Lines{"<HEISETEXT>", "<p>a</p>", "", "</HEISETEXT>"} << credit("Heise Mobil") << heise << golem;

    // A local fixture server may serve both publishers from one host, so one
    // link can match two rows; the later row works on the first cut.
    const QString local = QStringLiteral("127.0.0.1:8080");
    // The newsticker row first keeps indexes 1 to 6 of the eight lines. The Golem row then finds
    // both its markers within those six, keeps three and replaces the credit. The link holds no
    // publisher word, so nothing is rewritten.
    QTest::newRow("two rows cut, the later gives the credit")
        << QStringLiteral("127.0.0.1:8080/newsticker/meldung/14.html")
        << page({"<p>Kopf</p>", meldung, "<p>Anriss</p>", golemHead, "<p>Text</p>", "<!-- KOMMENTARE -->",
                 "</HEISETEXT>", "<p>Fuss</p>"})
        << Lines{golemHead, "<p>Text</p>", "<!-- KOMMENTARE -->"} << credit("Golem") << local << local;
    // The first cut keeps indexes 2 to 4, while the Golem markers stood at 0 and 5 and are gone by
    // then. The failed second row must leave both the lines and the earlier credit alone.
    QTest::newRow("second row finds no block inside the first cut")
        << QStringLiteral("127.0.0.1:8080/newsticker/meldung/15.html")
        << page({golemHead, "<p>Kopf</p>", meldung, "<p>Text</p>", "</HEISETEXT>", "<!-- KOMMENTARE -->"})
        << Lines{meldung, "<p>Text</p>", "</HEISETEXT>"} << credit("Heise Online") << local << local;
    // An empty pattern would be contained in every link. Were it to match, the Golem markers on
    // this page would cut it to three lines, so the unchanged page shows that the row is passed
    // over.
    QTest::newRow("unset golem host matches no link")
        << QStringLiteral("www.heise.de/ct/16.html")
        << page({"<p>Kopf</p>", golemHead, "<p>Text</p>", "<!-- KOMMENTARE -->"})
        << Lines{"<p>Kopf</p>", golemHead, "<p>Text</p>", "<!-- KOMMENTARE -->"} << QString()
        << QStringLiteral("www.heise.de") << QString();
}

void TestArticleText::articleBlock()
{
    QFETCH(QString, link);
    QFETCH(QByteArray, page);
    QFETCH(Lines, expected);
    // From here on credit is the fetched string and hides the helper function of that name, as
    // page does above.
    QFETCH(QString, credit);
    QFETCH(QString, heiseHost);
    QFETCH(QString, golemHost);

    const ArticleText extractor(heiseHost, golemHost);
    // Not const, because the cut and each rewrite change this one list in place.
    Lines lines = ArticleText::splitLines(page);
    QCOMPARE(extractor.cutToArticleBlock(lines, link), credit);
    // Cutting comes first, so only the lines that remain are rewritten. Both steps get the same
    // link: the cut to choose its row, the rewrite as the base for relative addresses.
    for (QChar code : ArticleText::pageCodes(link))
        extractor.rewrite(lines, code, link);
    QCOMPARE(lines, expected);
}

void TestArticleText::rewrite_data()
{
    QTest::addColumn<QChar>("code");
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");

    // Real QChar values, since the type streamed into a row must be exactly that of its column.
    const QChar r(QLatin1Char('r'));
    const QChar g(QLatin1Char('g'));
    // These page addresses carry no scheme, so a relative address can only be resolved once http
    // has been added.
    const QString heisePage = QStringLiteral("127.0.0.1:8081/newsticker/meldung/1.html");
    const QString golemPage = QStringLiteral("127.0.0.1:8082/0612/2.html");

    QTest::newRow("heise image from the root") << r << heisePage << QByteArray("<img src =\"/bild/a.jpg\">")
                                               << QByteArray("<img src =\"http://127.0.0.1:8081/bild/a.jpg\">");
    // The link on the same line also starts at the root but is left alone, as code r deals with
    // images only.
    QTest::newRow("only the image address changes")
        << r << heisePage << QByteArray("<p>Text</p><img src =\"/bild/b.jpg\" width=\"10\"> <a href=\"/c.html\">")
        << QByteArray("<p>Text</p><img src =\"http://127.0.0.1:8081/bild/b.jpg\" width=\"10\"> <a href=\"/c.html\">");
    QTest::newRow("absolute address kept") << r << heisePage << QByteArray("<img src =\"http://www.heise.de/a.jpg\">")
                                           << QByteArray("<img src =\"http://www.heise.de/a.jpg\">");
    // Whatever already names a scheme is complete, so the data address is not taken for a relative
    // path.
    QTest::newRow("https and data addresses kept")
        << r << heisePage << QByteArray("<img src =\"https://x.de/a.jpg\"><img src =\"data:image/gif;base64,R0l\">")
        << QByteArray("<img src =\"https://x.de/a.jpg\"><img src =\"data:image/gif;base64,R0l\">");
    QTest::newRow("no blank before = is not an image opener")
        << r << heisePage << QByteArray("<img src=\"/x.jpg\">") << QByteArray("<img src=\"/x.jpg\">");
    QTest::newRow("image opener letter case counts")
        << r << heisePage << QByteArray("<IMG SRC =\"/x.jpg\">") << QByteArray("<IMG SRC =\"/x.jpg\">");
    QTest::newRow("blanks after = skipped and kept") << r << heisePage << QByteArray("<img src =  \"/x.jpg\">")
                                                     << QByteArray("<img src =  \"http://127.0.0.1:8081/x.jpg\">");
    QTest::newRow("golem HREF in capitals") << g << golemPage << QByteArray("<a HREF=\"/news/1.html\">Mehr</a>")
                                            << QByteArray("<a HREF=\"http://127.0.0.1:8082/news/1.html\">Mehr</a>");
    // The scan goes on after each replacement, whatever the case of the word. The third address is
    // a jump within the page and stays; made absolute, it would lead away from the cut text.
    QTest::newRow("several hrefs on one line")
        << g << golemPage << QByteArray("<a href=\"/a.html\">A</a> | <a Href=\"/b.html\">B</a> <a href=\"#top\">^</a>")
        << QByteArray("<a href=\"http://127.0.0.1:8082/a.html\">A</a> | <a Href=\"http://127.0.0.1:8082/b.html\">B</a> "
                      "<a href=\"#top\">^</a>");
    QTest::newRow("mailto and javascript kept")
        << g << golemPage << QByteArray("<a href=\"mailto:red@golem.de\">M</a><a href=\"javascript:void(0)\">J</a>")
        << QByteArray("<a href=\"mailto:red@golem.de\">M</a><a href=\"javascript:void(0)\">J</a>");
    QTest::newRow("golem leaves images, heise leaves links")
        << g << golemPage << QByteArray("<img src =\"/a.jpg\"><a href=\"/b.html\">")
        << QByteArray("<img src =\"/a.jpg\"><a href=\"http://127.0.0.1:8082/b.html\">");
    QTest::newRow("heise leaves links") << r << heisePage << QByteArray("<img src =\"/a.jpg\"><a href=\"/b.html\">")
                                        << QByteArray("<img src =\"http://127.0.0.1:8081/a.jpg\"><a href=\"/b.html\">");
    QTest::newRow("pcwelt changes nothing") << QChar(QLatin1Char('p')) << QStringLiteral("www.pcwelt.de/1.html")
                                            << QByteArray("<img src =\"/a.jpg\"><a href=\"/b.html\">")
                                            << QByteArray("<img src =\"/a.jpg\"><a href=\"/b.html\">");
    QTest::newRow("computerbase changes nothing") << QChar(QLatin1Char('c')) << QStringLiteral("www.computerbase.de/1")
                                                  << QByteArray("<img src =\"/a.jpg\"><a href=\"/b.html\">")
                                                  << QByteArray("<img src =\"/a.jpg\"><a href=\"/b.html\">");
    // Two slashes mean that a host follows, so only the scheme is added. Handled as a path from
    // the root, the address would end up on the page's own host.
    QTest::newRow("protocol-relative image") << r << heisePage << QByteArray("<img src =\"//heise.cloudimg.io/p.jpg\">")
                                             << QByteArray("<img src =\"http://heise.cloudimg.io/p.jpg\">");
    QTest::newRow("protocol-relative link") << g << golemPage << QByteArray("<a href=\"//video.golem.de/x\">")
                                            << QByteArray("<a href=\"http://video.golem.de/x\">");
    // The last part of the page path, 1.html, is dropped and the folder /newsticker/meldung/ put
    // before the name.
    QTest::newRow("relative to the page")
        << r << heisePage << QByteArray("<img src =\"bild.jpg\">")
        << QByteArray("<img src =\"http://127.0.0.1:8081/newsticker/meldung/bild.jpg\">");
    // From the folder /0612/ one step up is the root, so 0611/3.html lands right below it, with
    // the query kept.
    QTest::newRow("parent folder relative to the page")
        << g << golemPage << QByteArray("<a href=\"../0611/3.html?seite=2\">")
        << QByteArray("<a href=\"http://127.0.0.1:8082/0611/3.html?seite=2\">");
    // A scheme already present must not be added a second time.
    QTest::newRow("page address with scheme")
        << r << QStringLiteral("http://127.0.0.1:8081/foto/4.html") << QByteArray("<img src =\"b.png\">")
        << QByteArray("<img src =\"http://127.0.0.1:8081/foto/b.png\">");
    // The escapes have to appear in the result as written, neither decoded to letters nor escaped
    // again.
    QTest::newRow("escapes in the page address kept")
        << r << QStringLiteral("127.0.0.1:8081/foto/Gr%C3%BC%C3%9Fe/4.html") << QByteArray("<img src =\"b.png\">")
        << QByteArray("<img src =\"http://127.0.0.1:8081/foto/Gr%C3%BC%C3%9Fe/b.png\">");
    // The address ends at the kind of quote that opened it, so the double quotes later in the tag
    // have no effect.
    QTest::newRow("single quotes") << r << heisePage << QByteArray("<img src ='/a.jpg' alt='Bild \"1\"'>")
                                   << QByteArray("<img src ='http://127.0.0.1:8081/a.jpg' alt='Bild \"1\"'>");
    // Without a quote the blank ends the address; the width after it must not be drawn in.
    QTest::newRow("unquoted ends at blank") << r << heisePage << QByteArray("<img src =/a.jpg width=3>")
                                            << QByteArray("<img src =http://127.0.0.1:8081/a.jpg width=3>");
    QTest::newRow("unquoted ends at >") << r << heisePage << QByteArray("<img src =/a.jpg><b>x</b>")
                                        << QByteArray("<img src =http://127.0.0.1:8081/a.jpg><b>x</b>");
    QTest::newRow("indentation and trailing blanks kept")
        << r << heisePage << QByteArray("\t    <img src =\"/a.jpg\">   ")
        << QByteArray("\t    <img src =\"http://127.0.0.1:8081/a.jpg\">   ");
    QTest::newRow("bytes that are not UTF-8 kept")
        << r << heisePage
        << QByteArray("<p>Gr\xfc\xdf"
                      "e</p><img src =\"/a.jpg\" alt=\"K\xe4"
                      "se\">")
        << QByteArray("<p>Gr\xfc\xdf"
                      "e</p><img src =\"http://127.0.0.1:8081/a.jpg\" alt=\"K\xe4"
                      "se\">");
    // Three forms side by side: a byte that is not UTF-8, an escaped blank and a plain one. Only
    // the folder is put in front, and none of the three is re-encoded. The quotes keep the plain
    // blank from ending the address.
    QTest::newRow("relative address keeps its own bytes")
        << r << heisePage
        << QByteArray("<img src =\"K\xe4"
                      "se%20und Brot.jpg\">")
        << QByteArray("<img src =\"http://127.0.0.1:8081/newsticker/meldung/K\xe4"
                      "se%20und Brot.jpg\">");
    // The double quote is part of what code g looks for, so this link is not found at all.
    QTest::newRow("href with single quote is no golem opener")
        << g << golemPage << QByteArray("<a href='/a.html'>") << QByteArray("<a href='/a.html'>");
    // Resolving an empty address would give that of the page itself, so it has to be left out.
    QTest::newRow("empty address kept") << g << golemPage << QByteArray("<a href=\"\">x</a>")
                                        << QByteArray("<a href=\"\">x</a>");
}

void TestArticleText::rewrite()
{
    QFETCH(QChar, code);
    QFETCH(QString, pageUrl);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);

    const ArticleText extractor(QStringLiteral("127.0.0.1:8081"), QStringLiteral("127.0.0.1:8082"));
    const QByteArray untouched("<p>Kopf</p>");
    // The line under test sits between two others, which shows that the rewrite gets past the
    // first line and changes neither neighbour, not even the empty one.
    Lines lines{untouched, line, QByteArray()};
    extractor.rewrite(lines, code, pageUrl);
    // The extra parentheses keep the macro from taking the commas in the braces as separators of
    // its arguments.
    QCOMPARE(lines, (Lines{untouched, expected, QByteArray()}));
}

// Calls the function directly, with openers and a case switch the table can choose freely. The
// addresses that change all start with a slash, so the folder /dir/ of the page never shows up in
// a result.
void TestArticleText::addressOpener_data()
{
    QTest::addColumn<QByteArray>("opener");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("case-sensitive opener skips capitals")
        << QByteArray("href=\"") << false << QByteArray("<a HREF=\"/a\"><a href=\"/b\">")
        << QByteArray("<a HREF=\"/a\"><a href=\"http://h:1/b\">");
    QTest::newRow("case-insensitive opener finds both")
        << QByteArray("href=\"") << true << QByteArray("<a HREF=\"/a\"><a href=\"/b\">")
        << QByteArray("<a HREF=\"http://h:1/a\"><a href=\"http://h:1/b\">");
    // The quote at the end of the opener decides where the address stops, so the blank inside it
    // does not cut it short.
    QTest::newRow("opener ending in a single quote")
        << QByteArray("src='") << false << QByteArray("<img src='/a b.jpg' x>")
        << QByteArray("<img src='http://h:1/a b.jpg' x>");
    // Here the opener ends before the quote, which is read from the line. With no closing quote,
    // the rest of the line counts as the address.
    QTest::newRow("unclosed quote runs to the line end")
        << QByteArray("src=") << false << QByteArray("<img src=\"/a.jpg") << QByteArray("<img src=\"http://h:1/a.jpg");
    // Nothing follows the opener, so there is no address to complete and no byte to look at.
    QTest::newRow("opener at the line end")
        << QByteArray("src=") << false << QByteArray("<img src=") << QByteArray("<img src=");
}

void TestArticleText::addressOpener()
{
    QFETCH(QByteArray, opener);
    QFETCH(bool, caseInsensitive);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    // The root is passed as bytes to be inserted, the page as a QUrl to resolve against.
    QCOMPARE(makeAddressesAbsolute(line, opener, caseInsensitive, QByteArray("http://h:1/"),
                                   QUrl(QStringLiteral("http://h:1/dir/page.html"))),
             expected);
}

// Starts the tests with a QCoreApplication, as none of them needs a window. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestArticleText)
#include "tst_articletext.moc"
