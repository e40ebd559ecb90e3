// The ticker's own reading page: who the publisher is, how a page's bytes
// become text for the reader, and what the page is made of.
#include "feeds/readingpage.h"

#include <QRegularExpression>
#include <QtTest>

using namespace kivo;

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table first, and the slot of the same name then runs once per row, reading its columns with
// QFETCH by name. The two names of a pair must therefore change together, and so must column names
// and their QFETCH lines.
class TestReadingPage : public QObject
{
    Q_OBJECT
private slots:
    void publisher_data();
    void publisher();
    void decoding_data();
    void decoding();
    void pageHoldsTheArticleAndEscapesItsTexts();
    void pageColoursFollowTheScheme_data();
    void pageColoursFollowTheScheme();
};

namespace {

// The style sheet of a page as the engine applies it where the desktop's dark
// mode is never told: @media blocks left out, the last body rule winning.
struct BodyColours
{
    // Both colours are kept as "#rrggbb" and stay empty when no body rule names one in that form.
    QString text;
    QString background;
};

// Works on the text between the style tags in two passes: first the @media blocks are cut out,
// then the remaining body rules are read from top to bottom, later ones overwriting earlier ones.
BodyColours bodyColours(const QString &page)
{
    const qsizetype open = page.indexOf(QLatin1String("<style>"));
    const qsizetype close = page.indexOf(QLatin1String("</style>"));
    // 7 is the length of "<style>", so the cut starts behind the opening tag and ends just before
    // the closing one.
    QString css = page.mid(open + 7, close - open - 7);
    for (qsizetype media = css.indexOf(QLatin1String("@media")); media >= 0;
         media = css.indexOf(QLatin1String("@media"))) {
        // A media block holds rules with braces of their own, so the first closing brace is not
        // its end. For "@media x{body{}}" the depth goes 1, 2, 1, 0, and the scan stops on the
        // last brace.
        int depth = 0;
        qsizetype end = media;
        for (; end < css.size(); ++end) {
            if (css[end] == QLatin1Char('{'))
                ++depth;
            else if (css[end] == QLatin1Char('}') && --depth == 0)
                break;
        }
        // The + 1 takes the closing brace along. The cut shifts everything behind it, which is why
        // the loop searches again from the start. A block that is never closed is removed up to
        // the end of the sheet, so the loop still ends.
        css.remove(media, end - media + 1);
    }
    BodyColours colours;
    // What stands before "body" must be the start, a closing brace or a blank, so that "tbody"
    // does not count as the page's body.
    static const QRegularExpression body(QStringLiteral("(?:^|[}\\s])body\\s*\\{([^}]*)\\}"));
    // The character before "color" is checked because "background-color:" contains the same word
    // and would otherwise be read as the text colour.
    static const QRegularExpression color(QStringLiteral("(?:^|[;{\\s])color:\\s*(#[0-9a-fA-F]{6})"));
    static const QRegularExpression background(QStringLiteral("background(?:-color)?:\\s*(#[0-9a-fA-F]{6})"));
    // Text and background are overwritten separately: a later rule that sets one of them leaves
    // the other as an earlier rule had it, as the cascade does.
    for (auto rules = body.globalMatch(css); rules.hasNext();) {
        const QString rule = rules.next().captured(1);
        if (const auto m = color.match(rule); m.hasMatch())
            colours.text = m.captured(1);
        if (const auto m = background.match(rule); m.hasMatch())
            colours.background = m.captured(1);
    }
    return colours;
}

// Relative lightness of a #rrggbb colour, 0 to 255.
int lightness(const QString &colour)
{
    // mid(1) drops the "#"; the rest is read as one hexadecimal number with red in the highest of
    // its three bytes.
    const uint rgb = colour.mid(1).toUInt(nullptr, 16);
    const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    // The weights add up to 1000, so white gives exactly 255. #202428 is 32, 36 and 40, hence
    // 35260 / 1000, rounded down to 35.
    return (r * 299 + g * 587 + b * 114) / 1000;
}

} // namespace

void TestReadingPage::publisher_data()
{
    QTest::addColumn<QString>("heiseHost");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    const QString heise = QStringLiteral("www.heise.de");
    // Addresses come with and without a scheme; the rows mix both forms, and neither may change
    // the name found.
    QTest::newRow("Heise newsticker") << heise << QStringLiteral("www.heise.de/newsticker/meldung/1.html")
                                      << QStringLiteral("Heise Online");
    QTest::newRow("Heise Security") << heise << QStringLiteral("http://www.heise.de/security/news/2.html")
                                    << QStringLiteral("Heise Security");
    // The path also contains "newsticker", yet its first folder is the one that names the section.
    QTest::newRow("Heise Mobil") << heise << QStringLiteral("www.heise.de/mobil/newsticker/3.html")
                                 << QStringLiteral("Heise Mobil");
    // The configured host may carry a scheme while the address has none. They still have to be
    // recognised as the same host and port.
    QTest::newRow("host with scheme and port")
        << QStringLiteral("https://127.0.0.1:8080") << QStringLiteral("127.0.0.1:8080/security/x.html")
        << QStringLiteral("Heise Security");
    // The port belongs to the comparison: 9090 is not the configured 8080, so the address counts
    // as a foreign site. The name shown for it leaves the port out.
    QTest::newRow("same host, other port")
        << QStringLiteral("127.0.0.1:8080") << QStringLiteral("127.0.0.1:9090/x.html") << QStringLiteral("127.0.0.1");
    QTest::newRow("Golem") << heise << QStringLiteral("www.golem.de/news/4.html") << QStringLiteral("Golem");
    QTest::newRow("PCWelt") << heise << QStringLiteral("http://www.pcwelt.de/news/5.html") << QStringLiteral("PCWelt");
    QTest::newRow("Computerbase, https") << heise << QStringLiteral("https://www.computerbase.de/6")
                                         << QStringLiteral("Computerbase");
    QTest::newRow("other site by its host")
        << heise << QStringLiteral("https://www.example.org/a.html") << QStringLiteral("example.org");
    // Hosts beyond ASCII: as they read in one script, else in their ASCII form.
    QTest::newRow("Heise spelt with a Cyrillic letter")
        << heise << QStringLiteral("http://www.h\u0435ise.de/newsticker/1.html") << QStringLiteral("xn--hise-v4d.de");
    // Both spellings of a host must give the same credit. Decoding this one would bring back the
    // mix of Latin and Cyrillic letters, so it stays as it is.
    QTest::newRow("the same in its ASCII form")
        << heise << QStringLiteral("http://www.xn--hise-v4d.de/newsticker/1.html") << QStringLiteral("xn--hise-v4d.de");
    // The second letter is an omicron, which on screen looks like the Latin o of the real name.
    QTest::newRow("Golem spelt with a Greek letter")
        << heise << QStringLiteral("https://www.g\u03bflem.de/news/4.html") << QStringLiteral("xn--glem-0nd.de");
    QTest::newRow("umlaut") << heise << QStringLiteral("https://www.m\u00fcller-blatt.de/a.html")
                            << QStringLiteral("m\u00fcller-blatt.de");
    // Here the ASCII form is turned back into letters, because ü belongs to the Latin script like
    // the rest of the host.
    QTest::newRow("umlaut in its ASCII form") << heise << QStringLiteral("https://www.xn--mller-blatt-thb.de/a.html")
                                              << QStringLiteral("m\u00fcller-blatt.de");
    const QString example = QStringLiteral("\u043f\u0440\u0438\u043c\u0435\u0440"); // "example" in Russian
    QTest::newRow("Cyrillic throughout") << heise << QStringLiteral("http://%1.\u0440\u0444/").arg(example)
                                         << example + QStringLiteral(".\u0440\u0444");
    // The ending counts too: Cyrillic before a Latin "com" is a mix, whereas the row above has
    // both parts in Cyrillic.
    QTest::newRow("Cyrillic name, Latin ending")
        << heise << QStringLiteral("http://%1.com/").arg(example) << QStringLiteral("xn--e1afmkfd.com");
    // Japanese writes with Han characters and Hiragana side by side, but the rule goes by script
    // and not by language, so this is a mix as well.
    QTest::newRow("two scripts of one language")
        << heise << QStringLiteral("http://\u4f8b\u3048.jp/") << QStringLiteral("xn--r8jz45g.jp");
}

void TestReadingPage::publisher()
{
    QFETCH(QString, heiseHost);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    FeedEndpoints endpoints;
    endpoints.HeiseHost = heiseHost;
    QCOMPARE(publisherName(address, endpoints), expected);
    // The credit is built from the expected name and not from the result above, so the two
    // functions are checked independently. The leading blanks are part of the text compared.
    QCOMPARE(publisherCredit(expected), QStringLiteral("         - Meldung \u00A9 by ") + expected);
}

void TestReadingPage::decoding_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows; "\x9fe" would be read as a single, too large character.
    QTest::newRow("UTF-8 without any charset") << QByteArray("<p>Gr\xc3\xbc\xc3\x9f"
                                                             "e</p>")
                                               << QByteArray("text/html") << QStringLiteral("<p>Grüße</p>");
    QTest::newRow("Latin-1 named by the server")
        << QByteArray("<p>Gr\xfc\xdf"
                      "e</p>")
        << QByteArray("text/html; charset=\"ISO-8859-1\"") << QStringLiteral("<p>Grüße</p>");
    // ü and ß have the same bytes in Latin-1 and Windows-1252, so this row shows that the name is
    // accepted, here without a blank after the semicolon.
    QTest::newRow("Windows-1252 named by the server")
        << QByteArray("<p>Gr\xfc\xdf"
                      "e</p>")
        << QByteArray("text/html;charset=windows-1252") << QStringLiteral("<p>Grüße</p>");
    // The meta element decides the charset but remains in the decoded text unchanged.
    QTest::newRow("Latin-1 named by the page")
        << QByteArray("<meta charset=\"iso-8859-1\"><p>Gr\xfc\xdf"
                      "e</p>")
        << QByteArray("text/html") << QStringLiteral("<meta charset=\"iso-8859-1\"><p>Grüße</p>");
    // Read as the page claims, the two bytes would become "Ã¼". The single ü shows that the
    // server's charset has the last word.
    QTest::newRow("server before page") << QByteArray("<meta charset=\"iso-8859-1\"><p>\xc3\xbc</p>")
                                        << QByteArray("text/html; charset=utf-8")
                                        << QStringLiteral("<meta charset=\"iso-8859-1\"><p>ü</p>");
}

void TestReadingPage::decoding()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    QCOMPARE(decodePage(page, contentType), expected);
}

// Title, byline, publisher and address are plain text and must be escaped on their way into the
// page. The content is HTML already and goes in as it is, or its links would show as markup.
void TestReadingPage::pageHoldsTheArticleAndEscapesItsTexts()
{
    ReadableArticle article;
    article.title = QStringLiteral("Tag <b> & \"Zitat\"");
    article.byline = QStringLiteral("Von <i>Erika</i>");
    article.content = QStringLiteral("<p>Absatz mit <a href=\"https://example.org/\">Link</a></p>");
    const QString page = QString::fromUtf8(
        readingPage(article, QStringLiteral("Verlag & Co"), QUrl(QStringLiteral("https://example.org/a?b=1&c=2"))));
    QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(page.contains(QStringLiteral("script-src 'none'")));
    QVERIFY(page.contains(QStringLiteral("<title>Tag &lt;b&gt; &amp; &quot;Zitat&quot;</title>")));
    QVERIFY(page.contains(QStringLiteral("<h1>Tag &lt;b&gt; &amp; &quot;Zitat&quot;</h1>")));
    QVERIFY(page.contains(QStringLiteral("Von &lt;i&gt;Erika&lt;/i&gt;")));
    // The ampersand in the query has to be escaped inside the href as well.
    QVERIFY(page.contains(
        QStringLiteral("Verlag &amp; Co · <a href=\"https://example.org/a?b=1&amp;c=2\">Zum Originalartikel</a>")));
    QVERIFY(page.contains(
        QStringLiteral("<article>\n<p>Absatz mit <a href=\"https://example.org/\">Link</a></p>\n</article>")));
    // No author line without an author.
    article.byline.clear();
    // The quote and bracket in the search text match the end of a class attribute, so a bare
    // mention of the class name, as in a style rule, is not taken for an author line.
    QVERIFY(!QString::fromUtf8(readingPage(article, QStringLiteral("V"), QUrl(QStringLiteral("https://example.org/"))))
                 .contains(QStringLiteral("kivo-autor\">")));
}

void TestReadingPage::pageColoursFollowTheScheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestReadingPage::pageColoursFollowTheScheme()
{
    QFETCH(bool, dark);
    ReadableArticle article;
    article.title = QStringLiteral("Titel");
    article.content = QStringLiteral("<p>Absatz</p>");
    const QUrl original(QStringLiteral("https://example.org/a"));
    // Called without a scheme, so this is the page the default argument gives; the light row below
    // compares the explicit call with it.
    const QByteArray light = readingPage(article, QStringLiteral("V"), original);
    const QByteArray page = readingPage(article, QStringLiteral("V"), original,
                                        dark ? PageScheme::Dark : PageScheme::Light);
    const BodyColours colours = bodyColours(QString::fromUtf8(page));
    // Must come before the lightness checks: an empty colour converts to 0 and would pass for a
    // dark one.
    QVERIFY2(!colours.text.isEmpty() && !colours.background.isEmpty(), page.constData());
    if (dark) {
        // On the scale of 0 to 255 the two colours must lie in opposite outer quarters, which
        // keeps the text well apart from its background.
        QVERIFY2(lightness(colours.background) < 64, qPrintable(colours.background));
        QVERIFY2(lightness(colours.text) > 192, qPrintable(colours.text));
        // The light page with the dark rules after its own, nothing else changed.
        QByteArray expected = light;
        // The dark rules go in just before the closing tag. Standing last in the sheet, they win
        // over equally specific light rules without any media query.
        expected.insert(expected.indexOf("</style>"), darkPageStyle().toUtf8());
        QCOMPARE(page, expected);
    } else {
        QVERIFY2(lightness(colours.background) > 192, qPrintable(colours.background));
        QVERIFY2(lightness(colours.text) < 64, qPrintable(colours.text));
        QCOMPARE(page, light);
    }
}

// The tests work on strings and bytes alone, so no application object is created. The .moc include
// is needed because the class with Q_OBJECT is declared in this source file.
QTEST_APPLESS_MAIN(TestReadingPage)
#include "tst_readingpage.moc"
