// A feed address per source from section FEEDS of setup.ini, and the refresh
// over such addresses: Atom feeds, redirects, and each headline belonging to
// the source whose feed brought it.
#include "feeds/endpoints.h"
#include "platform/inifile.h"

#include "refreshrig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;
using namespace refreshrig;

namespace {
// Gives an empty array when the file can't be opened. KIVO_SOURCE_DIR has to be a string literal,
// since it is joined with the path at compile time.
QByteArray formatFixture(const QString &name)
{
    QFile file(QStringLiteral(KIVO_SOURCE_DIR "/tests/fixtures/feeds/formats/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
} // namespace

// The tests start with serveAll(), which gives each source its usual feed, then put one source on
// another address or body. To change an address they copy the endpoints of the refresh, alter the
// copy and set it back before running.
class TestFeedAddresses : public RefreshTestBase
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addressesFromTheFile_data();
    void addressesFromTheFile();
    void atomFeedIsListedAndArchivedAsItsSource();
    void sourceFollowsTheFeedNotTheLink();
    void redirectedFeedKeepsItsSource();
    void relativeAtomLinksFollowTheFeedsAddress();
};

void TestFeedAddresses::init()
{
    setUpRig();
}

void TestFeedAddresses::cleanup()
{
    tearDownRig();
}

void TestFeedAddresses::addressesFromTheFile_data()
{
    // Each row is a piece of setup.ini. The last column tells whether reading it has to produce a
    // warning; where it does, the standard address is used.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("golem"); // the address Golem is fetched from
    QTest::addColumn<bool>("warned");

    const QString standard = QStringLiteral("http://www.golem.de/golem_backend.rdf");
    QTest::newRow("no section") << QByteArray("[SETUP]\ngolem=1\n") << standard << false;
    // The value contains a second equals sign, so the line may be split at the first one only, and
    // the query has to arrive unchanged.
    QTest::newRow("https with a query") << QByteArray("[FEEDS]\ngolem=https://rss.golem.de/rss.php?feed=ATOM1.0\n")
                                        << QStringLiteral("https://rss.golem.de/rss.php?feed=ATOM1.0") << false;
    // Section and key are found whatever their case. The blanks around the value and the carriage
    // return at its end don't belong to the address.
    QTest::newRow("http with a port, key in capitals, blanks")
        << QByteArray("[feeds]\r\nGOLEM =  http://127.0.0.1:8080/atom.xml  \r\n")
        << QStringLiteral("http://127.0.0.1:8080/atom.xml") << false;
    // An empty value counts as no entry, not as a wrong one: the standard address without a
    // warning.
    QTest::newRow("empty value") << QByteArray("[FEEDS]\ngolem=\n") << standard << false;
    QTest::newRow("another source's entry") << QByteArray("[FEEDS]\npcwelt=http://a.de/f.xml\n") << standard << false;
    QTest::newRow("local file") << QByteArray("[FEEDS]\ngolem=file:///etc/passwd\n") << standard << true;
    QTest::newRow("ftp") << QByteArray("[FEEDS]\ngolem=ftp://ftp.golem.de/feed.xml\n") << standard << true;
    // Without a scheme this parses as a relative path, although it looks like a host name.
    QTest::newRow("no scheme") << QByteArray("[FEEDS]\ngolem=www.golem.de/feed.xml\n") << standard << true;
    // The third slash ends an empty host: scheme and path are there, but nobody to ask.
    QTest::newRow("no host") << QByteArray("[FEEDS]\ngolem=http:///feed.xml\n") << standard << true;
    QTest::newRow("not an address") << QByteArray("[FEEDS]\ngolem=http://a b/feed.xml\n") << standard << true;
}

void TestFeedAddresses::addressesFromTheFile()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, golem);
    QFETCH(bool, warned);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setup.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[HOSTS]\nHeiseHost=127.0.0.1:81\n" + ini);
    file.close();
    IniDocument doc;
    QVERIFY(doc.load(path));

    if (warned)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^setup\\.ini, \\[FEEDS\\] golem=.*keine http- oder https-Adresse, der Feed wird von "
                                 "http://www\\.golem\\.de/golem_backend\\.rdf geladen\\.$")));
    else
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const FeedEndpoints endpoints = FeedEndpoints::fromIni(doc);
    QCOMPARE(endpoints.feedUrl(nsGolem).toString(), golem);
    // The default is the same in every row; an entry in the file changes feedUrl() alone.
    QCOMPARE(endpoints.defaultFeedUrl(nsGolem).toString(), QStringLiteral("http://www.golem.de/golem_backend.rdf"));
    // The others keep theirs, built from the hosts.
    QCOMPARE(endpoints.feedUrl(nsHeise).toString(), QStringLiteral("http://127.0.0.1:81/newsticker/heise.rdf"));
    // One row gives PCWelt an address of its own, so the standard one can't be expected there.
    if (!ini.contains("pcwelt"))
        QCOMPARE(endpoints.feedUrl(nsPcwelt).toString(), QStringLiteral("http://www.pcwelt.de/news/rss/news.xml"));
}

void TestFeedAddresses::atomFeedIsListedAndArchivedAsItsSource()
{
    // PCWelt reads the Atom feed (whose links say "golem"), all others their own.
    serveAll(2);
    const QByteArray atom = formatFixture(QStringLiteral("atom.xml"));
    QVERIFY(!atom.isEmpty());
    m_server->setBody(QStringLiteral("/formats/atom.xml"), atom);
    FeedEndpoints e = m_refresh->endpoints();
    e.feedAddress[nsPcwelt] = m_server->url(QStringLiteral("/formats/atom.xml"));
    m_refresh->setEndpoints(e);
    // Archive and IRC are both switched on, because the entries have to reach them under PCWelt's
    // name as well as the list.
    m_host->db = true;
    m_host->options.ircSupport = true;
    QVERIFY(runRefresh());

    // The configured address replaces the usual one; the feed must not be fetched from both.
    QCOMPARE(m_server->hits(sourceInfo(nsPcwelt).path), 0);
    QCOMPARE(m_server->hits(QStringLiteral("/formats/atom.xml")), 1);
    QVERIFY(m_refresh->failedSourcesNote().isEmpty());

    // Every entry, although PCWelt's own feed lists from its item 2 on (its
    // channel and image come first); entry 6 has no article link.
    const QStringList atomTitles{QStringLiteral("Atom 1: Kernel 7.0 ist fertig"),
                                 QStringLiteral("Atom 2: AT&T baut Übersee-Netz aus"),
                                 QStringLiteral("Atom 3: Rust im Kernel"),
                                 QStringLiteral("Atom 4: Preise <unter> 5 &amp; mehr"),
                                 QStringLiteral("Atom 5: Fünf & mehr – neu")};
    const QStringList atomLinks{QStringLiteral("www.golem.de/news/atom-1.html"),
                                QStringLiteral("https://www.golem.de/news/atom-2.html"),
                                QStringLiteral("news.example.org/atom-3.html"),
                                QStringLiteral("www.golem.de/news/atom-4.html"),
                                QStringLiteral("https://www.golem.de/news/atom-5.html")};
    QStringList titles;
    QStringList links;
    QList<NewsSource> sources;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        titles << m_grid->title(r);
        links << m_grid->link(r);
        sources << m_grid->source(r).value();
    }
    // Catalogue order: Heise, Security, Mobil, Golem with two each, then PCWelt, then Computerbase.
    QCOMPARE(titles.mid(8, 5), atomTitles);
    QCOMPARE(links.mid(8, 5), atomLinks);
    QCOMPARE(sources.mid(8, 5), QList<NewsSource>(5, nsPcwelt));
    QCOMPARE(sources.mid(6, 2), (QList<NewsSource>{nsGolem, nsGolem}));
    QCOMPARE(sources.mid(13), (QList<NewsSource>{nsCbase, nsCbase}));

    QStringList archivedAtom;
    // An archive entry is a letter for the source, the title and the link, joined by bars. The "p"
    // is PCWelt's, although most of the links lead to golem.de.
    for (int i = 0; i < atomTitles.size(); ++i)
        archivedAtom << QStringLiteral("p|") + atomTitles[i] + QLatin1Char('|') + atomLinks[i];
    // Waits, since the archive may get its entries after runRefresh() has returned.
    QTRY_COMPARE(m_host->archived.mid(8, 5), archivedAtom);
    QCOMPARE(m_host->archived.size(), 15);
    QCOMPARE(m_refresh->LastTopHeadline()[nsPcwelt], atomTitles.first());
    QVERIFY(m_host->ircLines.contains(
        QStringLiteral("KivoVorlix: Atom 1: Kernel 7.0 ist fertig www.golem.de/news/atom-1.html")));
    const FreshHeadlines &fresh = m_refresh->freshHeadlines();
    QVERIFY(std::any_of(fresh.changedTops.cbegin(), fresh.changedTops.cend(), [](const FreshHeadlines::Top &top) {
        return top.source == nsPcwelt && top.headline.title == QLatin1String("Atom 1: Kernel 7.0 ist fertig");
    }));
}

void TestFeedAddresses::sourceFollowsTheFeedNotTheLink()
{
    // Links that name another source, or none: each row still belongs to the
    // feed that brought it.
    serveAll(1);
    // The link contains "mobil", the name of another source, but the row has to stay Heise's.
    m_server->setBody(sourceInfo(nsHeise).path,
                      fixtures::rdf({{QStringLiteral("Mobilfunk"),
                                      QStringLiteral("http://www.heise.de/newsticker/mobilfunk-1.html")}}));
    m_server->setBody(sourceInfo(nsGolem).path,
                      fixtures::rdf({{QStringLiteral("Ohne Wort"), QStringLiteral("http://news.example.org/1.html")}},
                                    true));
    // This link names two foreign sources at once, Golem in its host and PCWelt in its path, while
    // the feed is Computerbase's.
    m_server->setBody(sourceInfo(nsCbase).path,
                      fixtures::rss({{QStringLiteral("Fremd"), QStringLiteral("http://www.golem.de/pcwelt-1.html")}}));
    m_host->db = true;
    QVERIFY(runRefresh());

    QCOMPARE(m_grid->rowCount(), 6);
    const QList<NewsSource> expected{nsHeise, nsSecurity, nsMobil, nsGolem, nsPcwelt, nsCbase};
    // source() gives an optional, so a row that had lost its source would fail here too.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        QCOMPARE(m_grid->source(r), std::optional<NewsSource>(expected[r]));
    QCOMPARE(m_grid->link(0), QStringLiteral("www.heise.de/newsticker/mobilfunk-1.html"));
    QCOMPARE(m_grid->link(3), QStringLiteral("news.example.org/1.html"));
    QCOMPARE(m_grid->link(5), QStringLiteral("www.golem.de/pcwelt-1.html"));
    QTRY_COMPARE(m_host->archived.size(), 6);
    // The letter in front shows that the archive files the headline under the feed's source as
    // well: "n" for Heise's row, "g" for Golem's and "c" for Computerbase's.
    QVERIFY(m_host->archived[0].startsWith(QLatin1String("n|Mobilfunk|")));
    QVERIFY(m_host->archived[3].startsWith(QLatin1String("g|Ohne Wort|")));
    QVERIFY(m_host->archived[5].startsWith(QLatin1String("c|Fremd|")));

    // Offline the list stays, its rows with their sources.
    OnlineCheck::setOverride([] { return false; });
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 6);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        QCOMPARE(m_grid->source(r), std::optional<NewsSource>(expected[r]));
}

void TestFeedAddresses::redirectedFeedKeepsItsSource()
{
    // The feed has moved: its old address sends the ticker on, twice.
    serveAll(1);
    // The first step gives a full address with status 301, the second a bare path with 308, which
    // has to be resolved against the server that sent it.
    m_server->setRedirect(QStringLiteral("/alt/golem.xml"),
                          m_server->url(QStringLiteral("/zwischen/golem.xml")).toString(), 301);
    m_server->setRedirect(QStringLiteral("/zwischen/golem.xml"), QStringLiteral("/neu/golem.xml"), 308);
    m_server->setBody(QStringLiteral("/neu/golem.xml"), formatFixture(QStringLiteral("atom.xml")));
    FeedEndpoints e = m_refresh->endpoints();
    e.feedAddress[nsGolem] = m_server->url(QStringLiteral("/alt/golem.xml"));
    m_refresh->setEndpoints(e);
    QVERIFY(runRefresh());

    // Qt sends a request again when a kept-alive connection closes under it.
    QVERIFY(m_server->hits(QStringLiteral("/alt/golem.xml")) >= 1);
    QVERIFY(m_server->hits(QStringLiteral("/neu/golem.xml")) >= 1);
    QCOMPARE(m_server->hits(sourceInfo(nsGolem).path), 0);
    QVERIFY(m_refresh->failedSourcesNote().isEmpty());
    // Heise, Security and Mobil one each, then every Golem entry with a link.
    QCOMPARE(m_grid->title(3), QStringLiteral("Atom 1: Kernel 7.0 ist fertig"));
    // Five entries from row 3 on end at row 7. The entry without an article link takes no row, so
    // PCWelt follows directly at row 8.
    QCOMPARE(m_grid->title(7), QStringLiteral("Atom 5: Fünf & mehr – neu"));
    for (int r = 3; r <= 7; ++r)
        QCOMPARE(m_grid->source(r), std::optional<NewsSource>(nsGolem));
    QCOMPARE(m_grid->source(8), std::optional<NewsSource>(nsPcwelt));
}

// The last test is defined below this line. That makes no difference to the run: the slots are
// called in the order in which the class declares them.
QTEST_GUILESS_MAIN(TestFeedAddresses)

void TestFeedAddresses::relativeAtomLinksFollowTheFeedsAddress()
{
    // Relative links stand below the address the feed came from, after its
    // redirect: none of the entries is lost.
    serveAll(1);
    // The two folders differ on purpose, so that it shows which address the links are resolved
    // against.
    m_server->setRedirect(QStringLiteral("/alt/atom.xml"), QStringLiteral("/blog/feed/atom.xml"), 301);
    // Below /blog/feed/atom.xml the link "../2026/eins.html" becomes /blog/2026/eins.html. Against
    // the old address /alt/atom.xml it would become /2026/eins.html. The second link starts with a
    // slash and depends on the host alone.
    m_server->setBody(QStringLiteral("/blog/feed/atom.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
                      "<title>Blog</title><link href=\"/blog/\"/>"
                      "<entry><title>Relativ eins</title><link rel=\"alternate\" href=\"../2026/eins.html\"/></entry>"
                      "<entry><title>Relativ zwei</title><link href=\"/news/zwei.html\"/></entry></feed>\n");
    FeedEndpoints e = m_refresh->endpoints();
    // Computerbase comes last in the list, so its two entries can be found by counting back from
    // the end.
    e.feedAddress[nsCbase] = m_server->url(QStringLiteral("/alt/atom.xml"));
    m_refresh->setEndpoints(e);
    QVERIFY(runRefresh());

    const QString host = m_server->hostPort();
    const int rows = m_grid->rowCount();
    QCOMPARE(m_grid->title(rows - 2), QStringLiteral("Relativ eins"));
    QCOMPARE(m_grid->link(rows - 2), host + QStringLiteral("/blog/2026/eins.html"));
    QCOMPARE(m_grid->title(rows - 1), QStringLiteral("Relativ zwei"));
    QCOMPARE(m_grid->link(rows - 1), host + QStringLiteral("/news/zwei.html"));
    QCOMPARE(m_grid->source(rows - 1), std::optional<NewsSource>(nsCbase));
}

#include "tst_feedaddresses.moc"
