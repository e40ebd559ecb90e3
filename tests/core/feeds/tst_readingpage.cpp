// The ticker's own reading page: who the publisher is, how a page's bytes
// become text for the reader, and what the page is made of.
#include "feeds/readingpage.h"

#include <QtTest>

using namespace kivo;

class TestReadingPage : public QObject
{
    Q_OBJECT
private slots:
    void publisher_data();
    void publisher();
    void decoding_data();
    void decoding();
    void pageHoldsTheArticleAndEscapesItsTexts();
};

// publisherName() gets the configured Heise host, the link and the name the page gives itself.
// Known hosts lead to fixed names, another site goes by its own name, and its host is the last
// resort.
void TestReadingPage::publisher_data()
{
    QTest::addColumn<QString>("heiseHost");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("siteName");
    QTest::addColumn<QString>("expected");
    const QString heise = QStringLiteral("www.heise.de");
    QTest::newRow("Heise newsticker") << heise << QStringLiteral("www.heise.de/newsticker/meldung/1.html") << QString()
                                      << QStringLiteral("Heise Online");
    // Within the Heise host the path decides: /security/ and /mobil/ have names of their own,
    // /newsticker/ gives Heise Online.
    QTest::newRow("Heise Security") << heise << QStringLiteral("http://www.heise.de/security/news/2.html") << QString()
                                    << QStringLiteral("Heise Security");
    // The name given by the page, "heise online", must not win over the one found from the path.
    QTest::newRow("Heise Mobil") << heise << QStringLiteral("www.heise.de/mobil/newsticker/3.html")
                                 << QStringLiteral("heise online") << QStringLiteral("Heise Mobil");
    // The configured host may carry a scheme and a port. The scheme does not matter for the
    // comparison but the port does: in the next row 9090 instead of 8080 makes it another site,
    // named by its bare host.
    QTest::newRow("host with scheme and port") << QStringLiteral("https://127.0.0.1:8080")
                                               << QStringLiteral("127.0.0.1:8080/security/x.html") << QString()
                                               << QStringLiteral("Heise Security");
    QTest::newRow("same host, other port") << QStringLiteral("127.0.0.1:8080") << QStringLiteral("127.0.0.1:9090/x.html")
                                           << QString() << QStringLiteral("127.0.0.1");
    QTest::newRow("Golem") << heise << QStringLiteral("www.golem.de/news/4.html") << QString() << QStringLiteral("Golem");
    QTest::newRow("PCWelt") << heise << QStringLiteral("http://www.pcwelt.de/news/5.html") << QString()
                            << QStringLiteral("PCWelt");
    QTest::newRow("Computerbase, https") << heise << QStringLiteral("https://www.computerbase.de/6") << QString()
                                         << QStringLiteral("Computerbase");
    // Blanks and line breaks are trimmed at the ends and folded into a single blank in between.
    QTest::newRow("other site by its name") << heise << QStringLiteral("https://www.example.org/a.html")
                                            << QStringLiteral("  Beispiel\n Nachrichten ") << QStringLiteral("Beispiel Nachrichten");
    QTest::newRow("other site by its host") << heise << QStringLiteral("https://www.example.org/a.html") << QString()
                                            << QStringLiteral("example.org");
}

void TestReadingPage::publisher()
{
    QFETCH(QString, heiseHost);
    QFETCH(QString, link);
    QFETCH(QString, siteName);
    QFETCH(QString, expected);
    FeedEndpoints endpoints;
    endpoints.HeiseHost = heiseHost;
    QCOMPARE(publisherName(link, endpoints, siteName), expected);
    // The run of blanks in front is part of the credit itself.
    QCOMPARE(publisherCredit(expected), QStringLiteral("         - Meldung \u00A9 by ") + expected);
}

// A charset in the server's header comes first, then the one in the page's meta tag; with neither,
// the bytes are read as UTF-8.
void TestReadingPage::decoding_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");
    // The literal is split after \x9f because a hex escape takes in all hex digits that follow,
    // and the letter e is one. c3 bc is ü and c3 9f is ß.
    QTest::newRow("UTF-8 without any charset") << QByteArray("<p>Gr\xc3\xbc\xc3\x9f""e</p>") << QByteArray("text/html")
                                               << QStringLiteral("<p>Grüße</p>");
    // In Latin-1 the single byte fc is ü and df is ß. The charset name may be quoted and in
    // capitals.
    QTest::newRow("Latin-1 named by the server") << QByteArray("<p>Gr\xfc\xdf""e</p>")
                                                 << QByteArray("text/html; charset=\"ISO-8859-1\"") << QStringLiteral("<p>Grüße</p>");
    QTest::newRow("Windows-1252 named by the server") << QByteArray("<p>Gr\xfc\xdf""e</p>")
                                                      << QByteArray("text/html;charset=windows-1252") << QStringLiteral("<p>Grüße</p>");
    QTest::newRow("Latin-1 named by the page") << QByteArray("<meta charset=\"iso-8859-1\"><p>Gr\xfc\xdf""e</p>")
                                               << QByteArray("text/html")
                                               << QStringLiteral("<meta charset=\"iso-8859-1\"><p>Grüße</p>");
    // c3 bc is one ü in UTF-8. Had the page's own tag won, the two bytes would come out as two
    // characters.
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

// Title, byline, publisher and address are plain texts and get escaped. The content is markup
// already and goes in unchanged, since escaping would show its tags to the reader.
void TestReadingPage::pageHoldsTheArticleAndEscapesItsTexts()
{
    ReadableArticle article;
    article.title = QStringLiteral("Tag <b> & \"Zitat\"");
    article.byline = QStringLiteral("Von <i>Erika</i>");
    article.content = QStringLiteral("<p>Absatz mit <a href=\"https://example.org/\">Link</a></p>");
    // The page comes as bytes and is decoded as UTF-8, the charset it declares for itself.
    const QString page = QString::fromUtf8(
        readingPage(article, QStringLiteral("Verlag & Co"), QUrl(QStringLiteral("https://example.org/a?b=1&c=2"))));
    QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    // The article's markup is placed in the page unescaped, so the page has to carry a policy that
    // forbids scripts.
    QVERIFY(page.contains(QStringLiteral("script-src 'none'")));
    QVERIFY(page.contains(QStringLiteral("<title>Tag &lt;b&gt; &amp; &quot;Zitat&quot;</title>")));
    QVERIFY(page.contains(QStringLiteral("<h1>Tag &lt;b&gt; &amp; &quot;Zitat&quot;</h1>")));
    QVERIFY(page.contains(QStringLiteral("Von &lt;i&gt;Erika&lt;/i&gt;")));
    QVERIFY(page.contains(QStringLiteral("Verlag &amp; Co · <a href=\"https://example.org/a?b=1&amp;c=2\">Zum Originalartikel</a>")));
    QVERIFY(page.contains(QStringLiteral("<article>\n<p>Absatz mit <a href=\"https://example.org/\">Link</a></p>\n</article>")));
    // No author line without an author.
    article.byline.clear();
    // The closing quote and bracket belong to the searched text, so the bare class name in a style
    // rule would not count as an author line.
    QVERIFY(!QString::fromUtf8(readingPage(article, QStringLiteral("V"), QUrl(QStringLiteral("https://example.org/"))))
                 .contains(QStringLiteral("kivo-autor\">")));
}

QTEST_APPLESS_MAIN(TestReadingPage)
#include "tst_readingpage.moc"
