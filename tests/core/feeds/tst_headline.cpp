/*
 * Checks the path of a feed item's text to an address that can be opened, along with the catalogue
 * of sources and the list model that shows the headlines. The text is first cut into title and
 * link, where a link without a scheme stands for http and an https link keeps its own. The link is
 * then turned back into a full address, which comes out invalid if it must not be opened. A
 * separate yes-or-no check on links has to agree with that result. The tests share no state, so
 * they can run singly and in any order.
 */
#include "feeds/headline.h"
#include "feeds/headlinegrid.h"
#include "feeds/newssource.h"

#include <QtTest>

using namespace kivo;

// Some slots bear the names of the functions they test, so those calls have to be written with the
// namespace.
class TestHeadline : public QObject
{
    Q_OBJECT
private slots:
    void cutting_data();
    void cutting();
    void addressForLink_data();
    void addressForLink();
    void webAddressForLink_data();
    void webAddressForLink();
    void isWebLinkAgreesWithTheParser_data();
    void isWebLinkAgreesWithTheParser();
    void catalogue();
    void listRowsKeepTheirSource();
};

// One table serves both cutting functions; an empty link means that the text holds none.
void TestHeadline::cutting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("link");

    QTest::newRow("rdf item text") << QStringLiteral("Neuer Kernel http://www.heise.de/newsticker/meldung/1")
                                   << QStringLiteral("Neuer Kernel")
                                   << QStringLiteral("www.heise.de/newsticker/meldung/1");
    QTest::newRow("title about HTTP keeps every word")
        << QStringLiteral("Neues HTTP/3-Modul für Webserverhttp://www.golem.de/a.html")
        << QStringLiteral("Neues HTTP/3-Modul für Webserver") << QStringLiteral("www.golem.de/a.html");
    // Only http is dropped from a link. A stored link without a scheme can therefore be read as
    // http later without doubt.
    QTest::newRow("https link keeps its scheme")
        << QStringLiteral("Sicherheitslücke https://www.heise.de/security/x") << QStringLiteral("Sicherheitslücke")
        << QStringLiteral("https://www.heise.de/security/x");
    // Just the search ignores case; the address keeps its capitals.
    QTest::newRow("scheme found without regard to case")
        << QStringLiteral("Titel HTTP://WWW.PCWELT.DE/n1") << QStringLiteral("Titel")
        << QStringLiteral("WWW.PCWELT.DE/n1");
    // The link runs from the first scheme to the end of the text, so a second address, blank
    // included, stays part of it.
    QTest::newRow("first scheme wins") << QStringLiteral("A https://a.de/x http://b.de/y") << QStringLiteral("A")
                                       << QStringLiteral("https://a.de/x http://b.de/y");
    QTest::newRow("no link at all") << QStringLiteral("  Nur ein Titel\t") << QStringLiteral("Nur ein Titel")
                                    << QString();
    // With nothing before the scheme the title is empty, and the link is still found.
    QTest::newRow("text begins with the link")
        << QStringLiteral("http://x.de/1") << QString() << QStringLiteral("x.de/1");
    // Both pieces are trimmed of line ends and tabs as well as blanks.
    QTest::newRow("control characters trimmed")
        << QStringLiteral("\n\t Titel \r\nhttp://x.de/1 \n") << QStringLiteral("Titel") << QStringLiteral("x.de/1");
    // Without "://" the word is part of the title.
    QTest::newRow("bare http word is not a link")
        << QStringLiteral("http-Server gepatcht") << QStringLiteral("http-Server gepatcht") << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
}

// Both functions get the same uncut text; neither works on the result of the other.
void TestHeadline::cutting()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, link);
    QCOMPARE(cutTitle(text), title);
    QCOMPARE(cutLink(text), link);
}

void TestHeadline::addressForLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("address");
    QTest::newRow("stored link") << QStringLiteral("www.heise.de/a") << QStringLiteral("http://www.heise.de/a");
    QTest::newRow("https kept") << QStringLiteral("https://www.heise.de/a") << QStringLiteral("https://www.heise.de/a");
    // Trimming has to come before the scheme is added, or the blank would end up inside the
    // address.
    QTest::newRow("trimmed") << QStringLiteral(" x.de/1\n") << QStringLiteral("http://x.de/1");
    // The colon before the port must not be taken for the end of a scheme.
    QTest::newRow("host with port") << QStringLiteral("127.0.0.1:8080/p") << QStringLiteral("http://127.0.0.1:8080/p");
}

void TestHeadline::addressForLink()
{
    QFETCH(QString, link);
    QFETCH(QString, address);
    // Without the namespace the name would mean this slot itself, which takes no arguments.
    QCOMPARE(kivo::addressForLink(link), address);
}

void TestHeadline::webAddressForLink_data()
{
    QTest::addColumn<QString>("feedText"); // the item text as a feed brings it
    QTest::addColumn<QString>("address"); // empty: the link opens nothing
    QTest::newRow("article") << QStringLiteral("Titel http://www.heise.de/a")
                             << QStringLiteral("http://www.heise.de/a");
    QTest::newRow("https") << QStringLiteral("Titel https://www.golem.de/b")
                           << QStringLiteral("https://www.golem.de/b");
    QTest::newRow("port") << QStringLiteral("Titel http://127.0.0.1:8080/p")
                          << QStringLiteral("http://127.0.0.1:8080/p");
    QTest::newRow("no host, a local file") << QStringLiteral("Titel http:///etc/passwd") << QString();
    QTest::newRow("no host, a folder") << QStringLiteral("Titel http:///root/") << QString();
    QTest::newRow("https without host") << QStringLiteral("Titel https:///etc/passwd") << QString();
    // Cutting removes the outer http, so the link handed on begins with "file:" and could pass for
    // a scheme of its own.
    QTest::newRow("file scheme inside") << QStringLiteral("Titel http://file:///etc/passwd") << QString();
    // Read as a web address, "javascript" would be the host and "alert(1)" the port, which is not
    // a number.
    QTest::newRow("script scheme inside") << QStringLiteral("Titel http://javascript:alert(1)") << QString();
    // This would parse with b.example as host and "mailto:a" as user name and password, so a check
    // for a host alone would let it through.
    QTest::newRow("user name before the host") << QStringLiteral("Titel http://mailto:a@b.example") << QString();
    QTest::newRow("nothing after the scheme") << QStringLiteral("Titel http://") << QString();
}

void TestHeadline::webAddressForLink()
{
    QFETCH(QString, feedText);
    QFETCH(QString, address);
    // The text goes through cutLink first, so the rows test the link in the form in which it is
    // stored.
    const QUrl url = kivo::webAddressForLink(cutLink(feedText));
    QCOMPARE(url.isValid(), !address.isEmpty());
    // The address is compared only for links that open; for the others the invalid result already
    // says everything.
    if (url.isValid())
        QCOMPARE(url, QUrl(address));
}

// The table has no expected value, because the test compares two functions with each other. A new
// awkward link can be added without working out its answer.
void TestHeadline::isWebLinkAgreesWithTheParser_data()
{
    QTest::addColumn<QString>("link");
    // Plain and https links, broken escapes, international and malformed host names, ports,
    // numeric hosts, foreign schemes, missing hosts and characters that do not belong in an
    // address.
    const char *const links[] = {
        "www.heise.de/newsticker/meldung/1.html",
        "https://www.golem.de/news/a-b_c~d.html?x=1&y=2#top",
        "HTTP://WWW.HEISE.DE/",
        "www.heise.de",
        "www.heise.de/",
        "localhost",
        "a.b.c.d.e.f/g",
        "x/y%20z",
        "x/y%2",
        "x/y%zz",
        "x/y#a#b",
        "x/y z",
        "x/ä",
        "bücher.de/x",
        "xn--bcher-kva.de/x",
        "xn--zz.de/",
        "-a.de/",
        "a-.de/",
        "a..b/",
        ".a.de/",
        "a.de./",
        "a.de:80/x",
        "a.de:/x",
        "a.de?x",
        "a.de#x",
        "127.0.0.1/x",
        "999.999.999.999/x",
        "1.2.3/x",
        "0x7f.1/x",
        "12345/x",
        "a.1/x",
        "user@host/x",
        "mailto:a@b.de",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "http://",
        "https://",
        "",
        "   ",
        "\t www.heise.de/x \n",
        "http:///etc/passwd",
        "http://file:///etc",
        "[::1]/x",
        "a.de/[x]",
        "a.de/x\\y",
        "a.de/x\"y",
        "a.de/x<y>",
        "a.de/x{y}",
        "a.de/x|y",
        "a.de/x^y",
        "a.de/x`y",
        "a.de/@user:pass",
        "ftp://a.de/x",
        "HtTpS://a.de/%41%42",
    };
    // The link also serves as the row name, and it is read as UTF-8 because some links hold
    // umlauts.
    for (const char *link : links)
        QTest::newRow(link) << QString::fromUtf8(link);
    // A DNS label may have at most 63 characters, so these two rows lie on either side of the
    // limit.
    QTest::newRow("label of 63") << QString(63, QLatin1Char('a')) + QStringLiteral(".de/x");
    QTest::newRow("label of 64") << QString(64, QLatin1Char('a')) + QStringLiteral(".de/x");
    QTest::newRow("control character inside") << QStringLiteral("a.de/x\u0001y");
}

void TestHeadline::isWebLinkAgreesWithTheParser()
{
    QFETCH(QString, link);
    // Shows agreement only; which links are right to open is settled by the rows of
    // webAddressForLink.
    QCOMPARE(kivo::isWebLink(link), kivo::webAddressForLink(link).isValid());
}

// Pins down the order, letters and keys of the sources. A new source needs a change to the count
// and to both lists here.
void TestHeadline::catalogue()
{
    const auto &order = allNewsSources();
    QCOMPARE(int(order.size()), 6);
    QString letters;
    QStringList keys;
    for (int i = 0; i < NewsSourceCount; ++i) {
        // A source's place in the list equals its enum value, so the one can stand in for the
        // other.
        QCOMPARE(int(order[i]), i);
        letters += sourceInfo(order[i]).typeLetter;
        keys << sourceInfo(order[i]).subscriptionKey;
    }
    QCOMPARE(letters, QStringLiteral("nsmgpc"));
    // The extra brackets keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(keys, (QStringList{QStringLiteral("heise"), QStringLiteral("security"), QStringLiteral("mobil"),
                                QStringLiteral("golem"), QStringLiteral("pcwelt"), QStringLiteral("cbase")}));
    QCOMPARE(sourceInfo(nsGolem).firstItemIndex, 2);
    QCOMPARE(sourceInfo(nsMobil).firstItemIndex, 1);
    QVERIFY(sourceInfo(nsCbase).dialect == FeedDialect::Rss);
    // Starts as another source than the one looked for, so the comparison below proves that the
    // call has written its result.
    NewsSource found = nsHeise;
    QVERIFY(sourceForTypeLetter(QLatin1Char('p'), &found));
    QCOMPARE(found, nsPcwelt);
    // The letters are case-sensitive: "n" is in the catalogue, "N" is not.
    QVERIFY(!sourceForTypeLetter(QLatin1Char('N'), &found));
}

void TestHeadline::listRowsKeepTheirSource()
{
    // The source goes with the row, not with the words of its link: a Golem
    // word in a PCWelt row, a link without any word, a Heise link that
    // mentions "mobil".
    HeadlineGridModel model;
    const QStringList titles{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QStringList links{QStringLiteral("www.golem.de/news/1"), QStringLiteral("example.org/2"),
                            QStringLiteral("www.heise.de/newsticker/mobilfunk-3")};
    // The sources run parallel to titles and links, one for each row.
    model.setContent(QStringLiteral("News"), titles, links, true, {nsPcwelt, nsCbase, nsHeise});
    QCOMPARE(model.source(0), std::optional<NewsSource>(nsPcwelt));
    QCOMPARE(model.source(1), std::optional<NewsSource>(nsCbase));
    QCOMPARE(model.source(2), std::optional<NewsSource>(nsHeise));
    QCOMPARE(model.data(model.index(1, 0), HeadlineGridModel::SourceRole), QVariant(int(nsCbase)));
    // One past the last row and a negative row both give no source instead of reading outside the
    // list.
    QCOMPARE(model.source(3), std::nullopt);
    QCOMPARE(model.source(-1), std::nullopt);

    // Only the header left (offline): links and their sources stay together.
    model.setHeader(QStringLiteral("News"), false);
    // The model now reports no rows although it still holds three links, so the row count does not
    // tell how many links there are.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.links(), links);
    QCOMPARE(model.source(1), std::optional<NewsSource>(nsCbase));

    // A list given without sources knows none.
    model.setContent(QStringLiteral("News"), titles, links, true);
    // The sources of the earlier content must not live on under the new list, even though the
    // links are the same.
    QCOMPARE(model.source(0), std::nullopt);
    QVERIFY(!model.data(model.index(0, 0), HeadlineGridModel::SourceRole).isValid());
}

QTEST_GUILESS_MAIN(TestHeadline)
#include "tst_headline.moc"
