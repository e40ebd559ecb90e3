// "Nur Newstext anzeigen falls möglich" on pages in today's style: the site
// rules cut where their marker lines match, Mozilla's Readability reads any
// other page into the ticker's own reading page, and a page without an
// article, or one too large, is shown whole. The pages are served on loopback
// by the test server as the proxy, so the links keep the publishers' hosts.
#include "ticker/ticker.h"
#include "mainwindowrig.h"
#include "windows/browserview.h"
#include "windows/mainwindow.h"
#include "windows/readabilityreader.h"
#include "feeds/articletext.h"
#include "feeds/headlinegrid.h"
#include "platform/httpfetcher.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "pageanswer.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QtTest>

using namespace kivo;
using testsupport::part;
using testsupport::scriptAnswer;

namespace {

// The three paragraphs are both the text modernPage() serves and the text the tests look for in
// the result. Paragraph2 has a second use: initTestCase() searches for it, with its tags, to put
// the marker block in its place.
const QByteArray Paragraph1 = "Der erste Absatz erklärt, worum es geht: Ein neues Werkzeug prüft die Festplatte, "
                              "findet doppelte Dateien und räumt auf, ohne dass man sich durch lange Menüs klicken "
                              "muss. Das spart auf älteren Rechnern viel Zeit und Platz.";
const QByteArray Paragraph2 = "Im zweiten Absatz geht es um die Einzelheiten. Das Programm liest jede Datei nur "
                              "einmal, vergleicht Prüfsummen und zeigt vor dem Löschen eine Liste, in der man "
                              "jeden Eintrag noch einmal abwählen kann, bevor etwas verschwindet.";
const QByteArray Paragraph3 = "Der dritte Absatz zieht ein Fazit: Für den Alltag reicht die kostenlose Fassung, "
                              "wer viele Laufwerke verwaltet, greift zur Bezahlversion mit Zeitplan und Bericht. "
                              "Beide laufen unter Windows, macOS und Linux.";

// An article page as publishers write them today: header with navigation,
// the article with paragraphs and figures, an aside, comments, a footer, and
// a script of the page's own that would add to the article if it ran.
QByteArray modernPage(const QByteArray &title, const QByteArray &inArticle = QByteArray(),
                      const QByteArray &inHead = QByteArray())
{
    // The title goes into both the title element and the h1, so a test can look for the feed's
    // headline as the heading. The picture addresses come in three forms on purpose: one climbing
    // a folder, one from the site's root and one inside the article's folder, so that making them
    // absolute is tried for each. inArticle lands between the second and the third paragraph,
    // which keeps it well inside the text taken as the article.
    return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>" + title
           + "</title>\n<link rel=\"stylesheet\" href=\"/css/seite.css\">" + inHead
           + "</head>\n<body>\n"
             "<header class=\"site-header\"><a class=\"logo\" href=\"/\">Logo</a>\n"
             "<nav class=\"main-nav\"><ul><li><a href=\"/news/\">Rubrik Nachrichten</a></li>"
             "<li><a href=\"/tests/\">Rubrik Tests</a></li><li><a href=\"/ratgeber/\">Rubrik "
             "Ratgeber</a></li></ul></nav>"
             "</header>\n<main>\n<article class=\"article\">\n<h1>"
           + title
           + "</h1>\n"
             "<p class=\"byline\">Von Erika Musterfrau</p>\n"
             "<p>"
           + Paragraph1
           + "</p>\n"
             "<figure><img src=\"../bilder/aufmacher.png\" srcset=\"/bilder/aufmacher-800.png 800w, bilder/klein.png "
             "400w\" "
             "alt=\"Aufmacher\" width=\"640\" height=\"320\"><figcaption>Das Werkzeug bei der "
             "Arbeit</figcaption></figure>\n"
             "<p>"
           + Paragraph2 + "</p>\n" + inArticle + "<p>" + Paragraph3
           + "</p>\n"
             "</article>\n"
             "<aside class=\"sidebar\"><h2>Meistgelesen</h2><ul><li><a href=\"/a\">Seitenleiste eins</a></li>"
             "<li><a href=\"/b\">Seitenleiste zwei</a></li></ul></aside>\n"
             "<section id=\"comments\" class=\"comments\"><h2>Kommentare</h2>"
             "<div class=\"comment\"><p>Leserkommentar: Das habe ich schon lange gesucht, danke für den "
             "Hinweis!</p></div>"
             "</section>\n</main>\n"
             "<footer class=\"site-footer\"><p>Impressum und Datenschutz der Fußzeile</p></footer>\n"
             "<script>document.querySelector('article').insertAdjacentHTML('beforeend', '<p>Skript der Seite "
             "lief</p>');"
             "</script>\n</body></html>\n";
}

// What a reader must never let through into the ticker's own page.
const QByteArray Hostile
    = "<p onclick=\"alert(1)\" onmouseover=\"alert(2)\">Ein Absatz mit Ereignissen und <a href=\"javascript:alert(3)\">"
      "einem Skript-Link</a> und <a href=\" JaVaScRiPt:alert(4)\">noch einem</a>.</p>\n"
      "<iframe src=\"https://www.youtube.com/embed/abc\" width=\"560\" height=\"315\"></iframe>\n"
      "<p><img src=\"/bilder/zwei.png\" onerror=\"alert(5)\" alt=\"zwei\"> Bild mit Fehlerbehandlung.</p>\n"
      "<object data=\"/film.swf\"></object><embed src=\"/film.swf\">\n"
      "<p><a href=\"data:text/html,<script>alert(6)</script>\">Datenlink</a> im Text.</p>\n";

// A page that holds no article: navigation, a teaser and a footer.
const QByteArray NoArticle
    = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Übersicht</title></head>\n<body>\n"
      "<nav><a href=\"/\">Start</a> <a href=\"/news/\">News</a></nav>\n"
      "<div class=\"teaser\"><a href=\"/news/1.html\">Kurz gemeldet</a></div>\n"
      "<footer>Impressum</footer>\n</body></html>\n";

// The default type suits the feeds; each HTML route passes its own. The modern pages name their
// charset too, since their paragraphs hold umlauts as UTF-8 bytes.
TestHttpServer::Response resp(const QByteArray &body, const QByteArray &type = "text/xml")
{
    TestHttpServer::Response r;
    r.body = body;
    r.contentType = type;
    return r;
}

// The site addresses have no slash at the end, because the paths appended to them begin with one.
const QString Pcwelt = QStringLiteral("http://www.pcwelt.de");
const QString Golem = QStringLiteral("http://www.golem.de");
const QString Heise = QStringLiteral("http://www.heise.de");
// Sites that are none of the sources: one whose page claims to be Heise, one
// spelt like Heise with a Cyrillic "е", and one with an umlaut in its name.
const QString Other = QStringLiteral("http://www.beispiel-nachrichten.de");
const QString LookAlike = QStringLiteral("http://www.h\u0435ise.de");
const QString Umlaut = QStringLiteral("http://www.m\u00fcller-blatt.de");
// Goes in through modernPage()'s inHead. It lets a test show that the credit follows the host and
// not the name a page gives itself.
const QByteArray ClaimsHeise = "\n<meta property=\"og:site_name\" content=\"Heise Online\">";

// A picture in an article, and whether the reading page keeps it. The site
// is the one the article comes from; `server` is the test server's own
// "127.0.0.1:port", where a picture would really be fetched.
struct Picture
{
    // Becomes the name of the test row.
    const char *name;
    // Empty when an earlier entry's markup already holds this picture, so that the page does not
    // get it twice.
    QByteArray markup;
    QByteArray marker; // what the reading page holds of it when it is kept
    // Used twice: for whether the marker stands in the article file, and for whether the test
    // server was asked for that path.
    bool kept;
};

// Called once to build the page and again to build the test rows. Both calls must pass the same
// host and port, or the rows would look for pictures the page does not hold. Each marker is a path
// of its own and no part of another one, since all the pictures share one page.
QList<Picture> pictures(const QByteArray &server)
{
    // An empty alt text, so that no words of a picture get into the article.
    const auto img = [](const QByteArray &attributes) { return "<img " + attributes + " alt=\"\">"; };
    return {
        {"ordinary picture", img("src=\"/bilder/gut.png\" width=\"640\" height=\"320\""), "/bilder/gut.png", true},
        {"picture without a size", img("src=\"/bilder/ohne.png\""), "/bilder/ohne.png", true},
        {"0x0 pixel", img("src=\"/zaehler/null.gif\" width=\"0\" height=\"0\""), "/zaehler/null.gif", false},
        {"1x1 pixel", img("src=\"/zaehler/eins.gif\" width=\"1\" height=\"1\""), "/zaehler/eins.gif", false},
        {"one pixel wide", img("src=\"/zaehler/breit.gif\" width=\"1\" height=\"300\""), "/zaehler/breit.gif", false},
        {"one pixel high, in pixels", img("src=\"/zaehler/hoch.gif\" width=\"300\" height=\" 1px\""),
         "/zaehler/hoch.gif", false},
        {"half a pixel", img("src=\"/zaehler/halb.gif\" height=\"0.5\""), "/zaehler/halb.gif", false},
        {"at 127.0.0.1", img("src=\"http://" + server + "/lokal/schleife.png\""), "/lokal/schleife.png", false},
        {"at localhost", img("src=\"http://localhost:" + server.mid(server.indexOf(':') + 1) + "/lokal/name.png\""),
         "/lokal/name.png", false},
        {"at 127.0.0.1 written as one number", img("src=\"http://2130706433/lokal/zahl.png\""), "/lokal/zahl.png",
         false},
        {"at another loopback address", img("src=\"http://127.8.9.10/lokal/acht.png\""), "/lokal/acht.png", false},
        {"at ::1", img("src=\"http://[::1]/lokal/sechs.png\""), "/lokal/sechs.png", false},
        {"at ::ffff:127.0.0.1", img("src=\"http://[::ffff:127.0.0.1]/lokal/vier.png\""), "/lokal/vier.png", false},
        {"at 192.168.x", img("src=\"http://192.168.178.1/lokal/router.png\""), "/lokal/router.png", false},
        {"at 10.x", img("src=\"http://10.1.2.3/lokal/zehn.png\""), "/lokal/zehn.png", false},
        {"at 172.16.x", img("src=\"http://172.31.255.1/lokal/firma.png\""), "/lokal/firma.png", false},
        {"at 169.254.x", img("src=\"http://169.254.169.254/lokal/meta.png\""), "/lokal/meta.png", false},
        {"at fe80::", img("src=\"http://[fe80::1]/lokal/link.png\""), "/lokal/link.png", false},
        {"at fd00::", img("src=\"http://[fd12:3456::1]/lokal/ula.png\""), "/lokal/ula.png", false},
        {"srcset at a private address",
         img("src=\"/bilder/quelle.png\" srcset=\"/bilder/quelle.png 1x, http://192.168.0.9/lokal/satz.png 2x\""),
         "/lokal/satz.png", false},
        {"picture source at a private address",
         "<picture><source srcset=\"http://10.0.0.7/lokal/quelle.webp\">" + img("src=\"/bilder/rueckfall.png\"")
             + "</picture>",
         "/lokal/quelle.webp", false},
        {"fallback of a dropped source", QByteArray(), "/bilder/rueckfall.png", true},
        {"public address beside the private ones", img("src=\"http://172.32.0.1/bilder/oeffentlich.png\""),
         "/bilder/oeffentlich.png", true},
    };
}

// Puts the whole table into one article, each picture in a paragraph with text around it, so a
// single route serves every row of the test.
QByteArray picturesInArticle(const QByteArray &server)
{
    QByteArray out;
    for (const Picture &picture : pictures(server)) {
        // An entry without markup is checked against a picture already written by the entry before
        // it.
        if (!picture.markup.isEmpty())
            out += "<p>Ein Absatz mit einem Bild darin: " + picture.markup + " und Text danach.</p>\n";
    }
    return out;
}

// `size` bytes of text in one line, as a page: the longest a download may be.
constexpr qint64 DownloadLimit = 8 * 1024 * 1024;
// Returns exactly `size` bytes, which must be at least the 33 of head and tail (15 + 18). For 8
// MiB, 8388575 bytes are left between them: 289261 sentences of 29 bytes make 8388569, and six
// letters fill the rest.
QByteArray oneLinePage(qint64 size)
{
    const QByteArray head = "<html><body><p>";
    const QByteArray unit = "Ein Satz ohne Zeilenumbruch. ";
    const QByteArray tail = "</p></body></html>";
    QByteArray page = head;
    // Room for the final size at once, so that adding hundreds of thousands of sentences does not
    // keep moving the buffer.
    page.reserve(size);
    // Stops while the tail still fits; what remains is shorter than one sentence.
    while (page.size() + unit.size() + tail.size() <= size)
        page += unit;
    // Fills up to the exact length. The download limit is tested to the byte, so a page a little
    // short of it would prove less.
    page += QByteArray(size - page.size() - tail.size(), 'z');
    page += tail;
    return page;
}

// A missing file and an empty one both come back as an empty array. Tests that need to know the
// file is absent ask QFile::exists() instead.
QByteArray articleFile()
{
    QFile file(Ticker::articleFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test calls initTestCase() once, then runs the slots in the order declared, with init() and
// cleanup() around every data row. Each row therefore has a window of its own, while the server
// and its routes last for the whole run. The _data() functions run before init(), so they may use
// the server but not the window.
class TestReadingMode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void pageIsReadToItsArticle_data();
    void pageIsReadToItsArticle();
    void readingPageIsClearedOfAnythingActive();
    void readingPageDropsPixelsAndLocalPictures_data();
    void readingPageDropsPixelsAndLocalPictures();
    void readerFetchesNothing();
    void pageWithoutArticleIsShownWhole_data();
    void pageWithoutArticleIsShownWhole();
    void markerLinesStillWin();
    void articleFileRunsNoScriptButTheWebDoes();
    void pageOverTheDownloadLimitIsShownWhole();
    void hugeOneLinePageIsReadToItsArticle();
    void pageNotReadInTimeIsShownWhole();
    void readerRunsWithScriptsOffForThePage();
    void readingPageIsDarkInADarkPalette();

private:
    // refresh(), open() and rowOf() are helpers and stand outside the slots, or Qt Test would run
    // those without parameters as tests. A QVERIFY that fails inside a helper marks the test as
    // failed but leaves the helper alone; the calling test goes on to its next line.
    void refresh();
    void open(const QString &title);
    int rowOf(const QString &title) const;

    // Declared first and so destroyed last: the folder goes after the window and the server that
    // may still use it.
    QTemporaryDir m_home;
    // Plays every publisher's site. The routes are told apart by host and path, as a proxy sees
    // them.
    std::unique_ptr<TestHttpServer> m_server;
    // Empty between cleanup() and the next init(), which is also when the _data() functions run.
    std::unique_ptr<TfrmMainKivoVorlix> m_window;
};

// The environment has to stand before init() builds the first window, since home folder and proxy
// are taken from it. If a check fails here, Qt Test runs none of the test functions.
void TestReadingMode::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_server = std::make_unique<TestHttpServer>();
    // init() clears the data folder below this one before each row, so the tests stay away from
    // the user's own data.
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    qputenv("http_proxy", QStringLiteral("http://%1").arg(m_server->hostPort()).toUtf8());
    // An exception list inherited from the machine could send some hosts past the test server.
    qputenv("no_proxy", "");
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // The tests must not depend on whether the machine is online; cleanupTestCase() takes this
    // answer back.
    OnlineCheck::setOverride([] { return true; });

    // The feed titles are the keys of the tests: open() finds a headline by its exact title, so a
    // title changed here must be changed there too.
    m_server->setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/newsticker/heise.rdf"),
                       resp(fixtures::rdf({{QStringLiteral("Heise mit Markern"),
                                            Heise + QStringLiteral("/newsticker/meldung/10.html")},
                                           {QStringLiteral("Riesige Meldung"),
                                            Heise + QStringLiteral("/newsticker/meldung/11.html")}})));
    // A second Heise feed, because its articles are credited to "Heise Security" and not to "Heise
    // Online".
    m_server->setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/security/news/news.rdf"),
                       resp(fixtures::rdf({{QStringLiteral("Sicherheitsmeldung von heute"),
                                            Heise + QStringLiteral("/security/news/20.html")}})));
    m_server->setRoute(QStringLiteral("www.golem.de"), QStringLiteral("/golem_backend.rdf"),
                       resp(fixtures::rdf({{QStringLiteral("Golem von heute"), Golem + QStringLiteral("/news/30.html")},
                                           {QStringLiteral("Golem ohne Artikel"),
                                            Golem + QStringLiteral("/news/31.html")}},
                                          true)));
    // One feed may link to several hosts. The foreign sites are entered here, so that their
    // articles come from a known source's feed but from an address that is not its own.
    m_server->setRoute(QStringLiteral("www.pcwelt.de"), QStringLiteral("/news/rss/news.xml"),
                       resp(fixtures::rss(
                           {{QStringLiteral("Aufräumen leicht gemacht"), Pcwelt + QStringLiteral("/news/2026/40.html")},
                            {QStringLiteral("PC-Welt ohne Artikel"), Pcwelt + QStringLiteral("/news/41.html")},
                            {QStringLiteral("PC-Welt mit Fallen"), Pcwelt + QStringLiteral("/news/42.html")},
                            {QStringLiteral("PC-Welt mit Zählpixeln"), Pcwelt + QStringLiteral("/news/43.html")},
                            {QStringLiteral("Fremde Seite als Heise"), Other + QStringLiteral("/artikel/7.html")},
                            {QStringLiteral("Heise mit fremdem Buchstaben"),
                             LookAlike + QStringLiteral("/newsticker/meldung/8.html")},
                            {QStringLiteral("Blatt mit Umlaut"), Umlaut + QStringLiteral("/artikel/9.html")},
                            {QStringLiteral("PC-Welt leitet weiter"), Pcwelt + QStringLiteral("/news/44.html")}})));
    // The script changes the title from "Start" to "Skript lief", which is how a test sees that
    // web pages do run their scripts.
    m_server->setRoute(QStringLiteral("www.kivoedv.de"), QStringLiteral("/KivoVorlix"),
                       resp("<html><head><title>Start</title></head><body>Start"
                            "<script>document.title = 'Skript lief';</script></body></html>",
                            "text/html"));

    // One folder deeper than the other articles of this site, so "../bilder/aufmacher.png" becomes
    // /news/bilder/aufmacher.png here.
    m_server->setRoute(QStringLiteral("www.pcwelt.de"), QStringLiteral("/news/2026/40.html"),
                       resp(modernPage("Aufräumen leicht gemacht"), "text/html; charset=utf-8"));
    m_server->setRoute(QStringLiteral("www.pcwelt.de"), QStringLiteral("/news/41.html"), resp(NoArticle, "text/html"));
    m_server->setRoute(QStringLiteral("www.pcwelt.de"), QStringLiteral("/news/42.html"),
                       resp(modernPage("PC-Welt mit Fallen", Hostile), "text/html; charset=utf-8"));
    // The server's own address goes into the page, so a loopback picture that slipped through
    // would really reach the server and be counted.
    m_server->setRoute(QStringLiteral("www.pcwelt.de"), QStringLiteral("/news/43.html"),
                       resp(modernPage("PC-Welt mit Zählpixeln", picturesInArticle(m_server->hostPort().toLatin1())),
                            "text/html; charset=utf-8"));
    // All three pages claim to be Heise in their head. The expected credits differ only because
    // the hosts do.
    for (const auto &[site, path, title] :
         {std::tuple(Other, "/artikel/7.html", "Fremde Seite als Heise"),
          std::tuple(LookAlike, "/newsticker/meldung/8.html", "Heise mit fremdem Buchstaben"),
          std::tuple(Umlaut, "/artikel/9.html", "Blatt mit Umlaut")}) {
        m_server->setRoute(QUrl(site).host(), QString::fromLatin1(path),
                           resp(modernPage(title, QByteArray(), ClaimsHeise), "text/html; charset=utf-8"));
    }
    // A PCWelt link whose article another site serves.
    TestHttpServer::Response away;
    // The reader gets the page of the second address, so the link and the credit are expected to
    // name the site it landed on.
    away.status = 302;
    away.addHeader("Location", (Other + QStringLiteral("/artikel/weiter.html")).toLatin1());
    m_server->setRoute(QStringLiteral("www.pcwelt.de"), QStringLiteral("/news/44.html"), away);
    m_server->setRoute(QUrl(Other).host(), QStringLiteral("/artikel/weiter.html"),
                       resp(modernPage("PC-Welt leitet weiter"), "text/html; charset=utf-8"));
    // A Golem page in today's style: its old marker lines are gone.
    m_server->setRoute(QStringLiteral("www.golem.de"), QStringLiteral("/news/30.html"),
                       resp(modernPage("Golem von heute"), "text/html; charset=utf-8"));
    m_server->setRoute(QStringLiteral("www.golem.de"), QStringLiteral("/news/31.html"), resp(NoArticle, "text/html"));
    m_server->setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/security/news/20.html"),
                       resp(modernPage("Sicherheitsmeldung von heute"), "text/html; charset=utf-8"));
    // A page in today's style that still carries the marker lines of its
    // site rule, and a script between them.
    QByteArray marked = modernPage("Heise mit Markern");
    // The search text must match modernPage() to the byte, tags and line end included. If that
    // function's layout changes, replace() finds nothing and the page is served without its
    // markers. The line ends are CRLF, and markerLinesStillWin() compares them as they stand here.
    marked.replace("<p>" + Paragraph2 + "</p>\n",
                   "<!-- Meldung -->\r\n<p>Nur der Block zwischen den Markern.</p>\r\n"
                   "<script>document.body.dataset.lief = 'ja';</script>\r\n</HEISETEXT>\r\n");
    m_server->setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/newsticker/meldung/10.html"),
                       resp(marked, "text/html"));
    // Exactly as long as the limit allows, so it is still downloaded; one byte more would be over
    // it.
    m_server->setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/newsticker/meldung/11.html"),
                       resp(oneLinePage(DownloadLimit), "text/html"));
}

void TestReadingMode::init()
{
    // Has to come before the window is built, so that it starts without the news or settings an
    // earlier row left there.
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
    m_window = std::make_unique<MainWindowRig>();
    m_window->show();
    // Fills the news list; without it open() would find no row.
    refresh();
    // The reading mode under test. It is set in each new window, since the data folder was cleared
    // just before.
    part<QCheckBox>(&*m_window, "articleTextOnlyBox")->setChecked(true);
    // The start page of the first refresh is in before an article comes.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(QStringLiteral("http://www.kivoedv.de/KivoVorlix")),
                              10000);
}

void TestReadingMode::cleanup()
{
    // Closed first, as a user would do it, then destroyed, so no live window is left when the next
    // init() clears the data folder.
    m_window->close();
    m_window.reset();
}

void TestReadingMode::cleanupTestCase()
{
    qunsetenv("http_proxy");
    // An empty function in place of the fixed answer set in initTestCase().
    OnlineCheck::setOverride({});
}

void TestReadingMode::refresh()
{
    // The spy must exist before the timer step starts the refresh, or a signal sent during that
    // call would be missed.
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    m_window->tStartTimer();
    // The count is looked at first because wait() notices only signals that arrive while it waits;
    // a refresh already finished would otherwise run into the 20 seconds.
    QVERIFY(done.count() > 0 || done.wait(20000));
}

// Returns the first row whose title matches exactly, or -1, which open() turns into a failure
// naming the title.
int TestReadingMode::rowOf(const QString &title) const
{
    for (int r = 0; r < m_window->newsModel().rowCount(); ++r) {
        if (m_window->newsModel().title(r) == title)
            return r;
    }
    return -1;
}

// Starts the opening and returns at once. Download, reading and display come later, so each test
// follows this with a wait on the browser's address or the status text.
void TestReadingMode::open(const QString &title)
{
    const int row = rowOf(title);
    QVERIFY2(row >= 0, qPrintable(title));
    // The window opens whichever headline is current, so the row has to be set first.
    m_window->setCurrentNewsRow(row);
    m_window->OpenSelectedHeadline();
}

// "address" is what the reading page's link must hold. It can differ from the feed's link: the
// ASCII form of a host, or the target of a redirect.
void TestReadingMode::pageIsReadToItsArticle_data()
{
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("publisher");
    QTest::newRow("PCWelt") << QStringLiteral("Aufräumen leicht gemacht")
                            << Pcwelt + QStringLiteral("/news/2026/40.html") << QStringLiteral("PCWelt");
    QTest::newRow("Golem without its marker lines")
        << QStringLiteral("Golem von heute") << Golem + QStringLiteral("/news/30.html") << QStringLiteral("Golem");
    QTest::newRow("Heise section without its marker lines")
        << QStringLiteral("Sicherheitsmeldung von heute") << Heise + QStringLiteral("/security/news/20.html")
        << QStringLiteral("Heise Security");
    // Any other site by its host, whatever name its page gives itself; a host
    // that mixes scripts in its ASCII form, one of one script as it reads.
    QTest::newRow("other site claiming to be Heise")
        << QStringLiteral("Fremde Seite als Heise") << Other + QStringLiteral("/artikel/7.html")
        << QStringLiteral("beispiel-nachrichten.de");
    QTest::newRow("Heise spelt with a Cyrillic letter")
        << QStringLiteral("Heise mit fremdem Buchstaben")
        << QStringLiteral("http://www.xn--hise-v4d.de/newsticker/meldung/8.html") << QStringLiteral("xn--hise-v4d.de");
    // The link is compared in its encoded form while the credit keeps its "ü", so the two columns
    // spell the same host differently.
    QTest::newRow("host with an umlaut") << QStringLiteral(
        "Blatt mit Umlaut") << QString::fromLatin1(QUrl(Umlaut + QStringLiteral("/artikel/9.html")).toEncoded())
                                         << QStringLiteral("m\u00fcller-blatt.de");
    // PCWelt's feed and PCWelt's link, but the credit goes to the site that served the text.
    QTest::newRow("source's link redirected to another site")
        << QStringLiteral("PC-Welt leitet weiter") << Other + QStringLiteral("/artikel/weiter.html")
        << QStringLiteral("beispiel-nachrichten.de");
}

void TestReadingMode::pageIsReadToItsArticle()
{
    QFETCH(QString, headline);
    QFETCH(QString, address);
    QFETCH(QString, publisher);
    // Taken before opening, because the credit is added behind this text in the status line.
    const QString refreshed = m_window->ticker().refresh().LastRefreshText();
    open(headline);
    // The address of the article file shows that the ticker's own page is on display and not the
    // publisher's.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 15000);
    // Compared without a wait, so the credit must already be set when the browser reports the new
    // address.
    QCOMPARE(m_window->statusText(), refreshed + QStringLiteral("         - Meldung © by ") + publisher);

    const QString page = QString::fromUtf8(articleFile());
    for (const QByteArray &paragraph : {Paragraph1, Paragraph2, Paragraph3})
        QVERIFY2(page.contains(QString::fromUtf8(paragraph)), qPrintable(page));
    // The headline of each row equals the title given to modernPage(), so the page's title must
    // appear as the only text of this heading.
    QVERIFY(page.contains(QStringLiteral("<h1>") + headline + QStringLiteral("</h1>")));
    QVERIFY(page.contains(QStringLiteral("Von Erika Musterfrau")));
    QVERIFY(page.contains(publisher + QStringLiteral(" · <a href=\"") + address + QStringLiteral("\">")));
    QVERIFY(page.contains(QStringLiteral("Das Werkzeug bei der Arbeit"))); // the figure's caption
    // Pictures keep their addresses at the publisher, made absolute.
    const QString folder = address.left(address.lastIndexOf(QLatin1Char('/')) + 1);
    const QString site = address.left(address.indexOf(QLatin1Char('/'), 8));
    const QUrl picture = QUrl(folder).resolved(QUrl(QStringLiteral("../bilder/aufmacher.png")));
    // The encoded form, because a host with foreign letters is expected in ASCII here.
    QVERIFY2(page.contains(QStringLiteral("src=\"") + QString::fromLatin1(picture.toEncoded()) + QLatin1Char('"')),
             qPrintable(page));
    // Both candidates must be made absolute by their own rule, from the site's root and from the
    // article's folder, and keep their widths and their order.
    QVERIFY(page.contains(site + QStringLiteral("/bilder/aufmacher-800.png 800w, ") + folder
                          + QStringLiteral("bilder/klein.png 400w")));
    // Nothing around the article, and nothing a script of the page would have added.
    for (const char *outside : {"Rubrik Nachrichten", "Rubrik Tests", "Seitenleiste", "Meistgelesen", "Leserkommentar",
                                "Kommentare", "Fußzeile", "Skript der Seite lief", "seite.css"})
        QVERIFY2(!page.contains(QString::fromUtf8(outside)), outside);

    // The publisher's picture shows in the reading page.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->hits(
                                 QUrl(folder).resolved(QUrl(QStringLiteral("../bilder/aufmacher.png"))).path())
                                     >= 1
                                 || m_server->hits(QStringLiteral("/bilder/aufmacher-800.png")) >= 1
                                 || m_server->hits(QUrl(folder + QStringLiteral("bilder/klein.png")).path()) >= 1,
                             10000);
}

void TestReadingMode::readingPageIsClearedOfAnythingActive()
{
    open(QStringLiteral("PC-Welt mit Fallen"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 15000);
    // In lower case, so that one spelling finds them all, " JaVaScRiPt:" among them.
    const QByteArray page = articleFile().toLower();
    // The harmless words must still be there. Without these two checks a reader that dropped the
    // paragraphs altogether would pass.
    QVERIFY(page.contains("ein absatz mit ereignissen"));
    QVERIFY(page.contains("bild mit fehlerbehandlung"));
    // The search for "<script" covers the whole file, so the reading page may not hold a script of
    // the ticker's own either.
    for (const char *active : {"<script", "<iframe", "<object", "<embed", "javascript:", "onclick", "onmouseover",
                               "onerror", "data:text", "youtube"})
        QVERIFY2(!page.contains(active), active);
    // The page itself forbids scripts, whatever its body holds.
    QVERIFY(page.contains("script-src 'none'"));
}

void TestReadingMode::readingPageDropsPixelsAndLocalPictures_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<bool>("kept");
    // This runs before init(), when there is no window yet; the server has been up since
    // initTestCase().
    for (const Picture &picture : pictures(m_server->hostPort().toLatin1()))
        QTest::newRow(picture.name) << picture.marker << picture.kept;
}

void TestReadingMode::readingPageDropsPixelsAndLocalPictures()
{
    QFETCH(QByteArray, marker);
    QFETCH(bool, kept);
    open(QStringLiteral("PC-Welt mit Zählpixeln"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 15000);
    const QByteArray page = articleFile();
    QVERIFY(page.contains("Ein Absatz mit einem Bild darin"));
    // The row passes when presence and expectation agree, in both directions. On a failure the
    // message starts at the article, past the page's head.
    QVERIFY2(page.contains(marker) == kept, page.mid(page.indexOf("<article>")).constData());
    // A picture kept is fetched; one dropped never is, not even at the server's own address.
    if (kept)
        QTRY_VERIFY_WITH_TIMEOUT(m_server->hits(QString::fromLatin1(marker)) >= 1, 10000);
    else
        QCOMPARE(m_server->hits(QString::fromLatin1(marker)), 0);
}

void TestReadingMode::readerFetchesNothing()
{
    // The page read names an icon, a style and pictures; the reader's page
    // stands at the article's address, where an engine would ask for /favicon.ico.
    m_server->clearLog();
    // A reader of its own, apart from the window's, so that its requests can be told by the host
    // name used below.
    ReadabilityReader reader;
    bool done = false;
    const QByteArray head = "\n<link rel=\"icon\" href=\"/symbol.png\">"
                            "<link rel=\"apple-touch-icon\" href=\"/beruehr.png\">";
    const QByteArray page = modernPage("Nichts geholt", picturesInArticle(m_server->hostPort().toLatin1()), head);
    // The host has no route, but the proxy would still log a request for it.
    reader.read(QUrl(QStringLiteral("http://www.leser-ohne-netz.de/artikel/1.html")), QString::fromUtf8(page),
                [&](std::optional<ReadableArticle> article) {
                    // If this fails it leaves only the callback, so `done` stays false and the
                    // wait below fails as well.
                    QVERIFY(article);
                    done = true;
                });
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    // An engine asks for a page's icon once the page has loaded: give it the time it took.
    QTest::qWait(1500);
    // The window's own start page may ask for its icon meanwhile: only what
    // the reader's page could have asked for counts.
    for (const QByteArray &line : m_server->requestLines())
        QVERIFY2(!line.contains("leser-ohne-netz") && !line.contains("/lokal/"), line.constData());
}

void TestReadingMode::pageWithoutArticleIsShownWhole_data()
{
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QUrl>("shown");
    QTest::addColumn<QByteArray>("file"); // the article file afterwards, or empty when not written
    // Without a rule that writes the page out, the browser goes to the publisher's address and the
    // article file keeps what it held.
    QTest::newRow("any source: the page from its address")
        << QStringLiteral("PC-Welt ohne Artikel") << QUrl(Pcwelt + QStringLiteral("/news/41.html")) << QByteArray();
    // The expected bytes come from ArticleText itself, so this row checks which way the page
    // takes, not how the text is rewritten.
    QTest::newRow("Golem: the whole page from the article file, as before")
        << QStringLiteral("Golem ohne Artikel") << QUrl::fromLocalFile(Ticker::articleFilePath())
        << ArticleText(QStringLiteral("www.heise.de"), QStringLiteral("www.golem.de"))
               .render(Golem + QStringLiteral("/news/31.html"), NoArticle)
               .html;
}

void TestReadingMode::pageWithoutArticleIsShownWhole()
{
    QFETCH(QString, headline);
    QFETCH(QUrl, shown);
    QFETCH(QByteArray, file);
    const QString refreshed = m_window->ticker().refresh().LastRefreshText();
    // First an article with its credit, which the whole page then drops.
    open(QStringLiteral("Aufräumen leicht gemacht"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->statusText().contains(QStringLiteral("© by PCWelt")), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 15000);
    // Kept to show that a page opened from its address leaves the file of the article before it
    // untouched.
    const QByteArray before = articleFile();

    open(headline);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), shown, 15000);
    // In the Golem row the browser's address is the article file before and after, so the wait
    // above is met at once. The loss of the credit is what shows that the second page has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusText(), refreshed, 15000);
    QCOMPARE(articleFile(), file.isEmpty() ? before : file);
}

void TestReadingMode::markerLinesStillWin()
{
    open(QStringLiteral("Heise mit Markern"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 15000);
    // The block runs from the opening marker line to the closing one, both included, with its CRLF
    // line ends. The script between them stays in the file; the next test shows that it does not
    // run.
    QCOMPARE(articleFile(), QByteArray("<!-- Meldung -->\r\n<p>Nur der Block zwischen den Markern.</p>\r\n"
                                       "<script>document.body.dataset.lief = 'ja';</script>\r\n</HEISETEXT>\r\n"));
    QCOMPARE(m_window->statusText(),
             m_window->ticker().refresh().LastRefreshText() + QStringLiteral("         - Meldung © by Heise Online"));
}

void TestReadingMode::articleFileRunsNoScriptButTheWebDoes()
{
    open(QStringLiteral("Heise mit Markern"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 15000);
    QWebEnginePage *page = m_window->browser().page();
    // Looked at from the ticker's own script world: the page's script stood in
    // the file, but did not run.
    QVariant state;
    // Asked again until the document is complete. Before that, a missing mark could just mean that
    // the script had not had its turn.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            state = scriptAnswer(page,
                                 QStringLiteral("document.readyState + ':' + (document.body.dataset.lief || 'nein')"));
            return state.toString().startsWith(QLatin1String("complete"));
        }(),
        10000);
    // Had the script run, the answer would be "complete:ja".
    QCOMPARE(state.toString(), QStringLiteral("complete:nein"));
    QVERIFY(!page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));

    // A web page shown after it runs its scripts again.
    m_window->btnHomepageClick();
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("Skript lief"), 10000);
}

void TestReadingMode::pageOverTheDownloadLimitIsShownWhole()
{
    // The limits are copied, changed in one field and set again, so the others keep their values.
    // They belong to this window's fetcher, and the next row builds a new one.
    FetchLimits limits = m_window->ticker().articleFetcher().limits();
    limits.maxBytes = 1024; // the modern page is larger
    m_window->ticker().articleFetcher().setLimits(limits);
    open(QStringLiteral("Aufräumen leicht gemacht"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(Pcwelt + QStringLiteral("/news/2026/40.html")), 15000);
    // Reaching the limit must not be reported as a failed download, since the page itself is
    // shown.
    QVERIFY(!m_window->statusText().contains(QStringLiteral("nicht geladen")));
    // The download was given up before there was anything to write, and no article was opened
    // earlier in this window.
    QVERIFY(!QFile::exists(Ticker::articleFilePath()));
}

void TestReadingMode::hugeOneLinePageIsReadToItsArticle()
{
    // 8 MiB of text without a line break, just within the download limit: the
    // reading page holds the whole text, unless the machine is too slow to
    // read it in time; then it is shown rewritten, as a page without an article.
    const QByteArray text = oneLinePage(DownloadLimit);
    open(QStringLiteral("Riesige Meldung"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 30000);
    const QByteArray written = articleFile();
    // Tells the two outcomes apart: the reading page begins with a doctype, while oneLinePage()
    // begins with its html tag.
    if (written.startsWith("<!DOCTYPE html>")) {
        // Offset 15 is the length of "<html><body><p>", so this is the first 4096 bytes of the
        // text, expected directly behind an opening paragraph tag.
        QVERIFY(written.contains("<p>" + text.mid(15, 4096)));
        // The served page is the limit itself with 33 bytes of tags, so a text cut short by more
        // than about a kilobyte shows here.
        QVERIFY(written.size() > DownloadLimit - 1024);
        QCOMPARE(m_window->statusText(), m_window->ticker().refresh().LastRefreshText()
                                             + QStringLiteral("         - Meldung © by Heise Online"));
    } else {
        // The rewriting closes the one long line with CRLF, hence two bytes more. The size is
        // compared first, as it gives a short message where the contents would be 8 MiB.
        QCOMPARE(written.size(), text.size() + 2);
        QVERIFY(written == text + "\r\n");
        // A page shown whole carries no credit.
        QCOMPARE(m_window->statusText(), m_window->ticker().refresh().LastRefreshText());
    }
}

void TestReadingMode::pageNotReadInTimeIsShownWhole()
{
    // The program hands out its reader by a more general type; the time limit belongs to this one.
    auto *reader = dynamic_cast<ReadabilityReader *>(m_window->program().articleReader());
    QVERIFY(reader);
    QVERIFY(reader);
    // Holds the default at two seconds: a change to it has to be made here as well.
    QCOMPARE(reader->timeLimit(), 2000);
    reader->setTimeLimit(0); // no page can be read in no time
    open(QStringLiteral("Aufräumen leicht gemacht"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(Pcwelt + QStringLiteral("/news/2026/40.html")), 15000);
    // A reading that ran out of time leaves no half-written article behind.
    QVERIFY(!QFile::exists(Ticker::articleFilePath()));

    // The reader is ready for the next page.
    reader->setTimeLimit(ReadabilityReader::DefaultTimeLimitMs);
    // The first page was abandoned in the middle, and the same reader must now take another. It is
    // a different headline, and the move from the web address to the article file shows that it
    // was read.
    open(QStringLiteral("Golem von heute"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 15000);
    QVERIFY(articleFile().contains(Paragraph2));
}

void TestReadingMode::readerRunsWithScriptsOffForThePage()
{
    ReadabilityReader reader;
    std::optional<ReadableArticle> article;
    bool done = false;
    // No window and no download take part: the page is handed over as text. The address serves
    // only to resolve links, so "../bilder/aufmacher.png" seen from /a/b/c.html becomes
    // /a/bilder/aufmacher.png.
    reader.read(QUrl(QStringLiteral("https://example.org/a/b/c.html")), QString::fromUtf8(modernPage("Direkt gelesen")),
                [&](std::optional<ReadableArticle> a) {
                    article = std::move(a);
                    done = true;
                });
    // Looked at right after the call, before the answer is in: the page must exist by then and
    // have its scripts switched off while it is being read.
    QVERIFY(reader.page());
    QVERIFY(!reader.page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    QVERIFY(article);
    QCOMPARE(article->title, QStringLiteral("Direkt gelesen"));
    QCOMPARE(article->byline, QStringLiteral("Von Erika Musterfrau"));
    QVERIFY(article->content.contains(QStringLiteral("src=\"https://example.org/a/bilder/aufmacher.png\"")));
    QVERIFY(!article->content.contains(QStringLiteral("Skript der Seite lief")));
    // The page's own world runs nothing: a script given to it finds no answer.
    QVariant mainWorld = QStringLiteral("nichts");
    bool answered = false;
    reader.page()->runJavaScript(QStringLiteral("1 + 1"), QWebEngineScript::MainWorld, [&](const QVariant &v) {
        mainWorld = v;
        answered = true;
    });
    QVariant ownWorld;
    // The same sum in the world the ticker uses. Its answer proves that the page is alive, so the
    // missing result in the page's world comes from the setting and not from a dead page.
    reader.page()->runJavaScript(QStringLiteral("1 + 1"), QWebEngineScript::ApplicationWorld,
                                 [&](const QVariant &v) { ownWorld = v; });
    QTRY_COMPARE_WITH_TIMEOUT(ownWorld.toInt(), 2, 10000);
    // The callback must still be called, without a result; otherwise the comparison below would
    // only see the starting value.
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    QVERIFY2(mainWorld.toInt() != 2, qPrintable(mainWorld.toString()));
}

void TestReadingMode::readingPageIsDarkInADarkPalette()
{
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application. The guard puts it back even when a failed
    // check leaves the function early.
    const auto restore = qScopeGuard([before] { QApplication::setPalette(before); });
    QPalette dark;
    // Both pairs are set, window and text field, so the palette is dark whichever of them is
    // looked at.
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    QApplication::setPalette(dark);
    // A change of palette reaches the ticker through events, so the test waits before it opens the
    // article, which should be written dark from the start.
    QTRY_VERIFY(m_window->ticker().darkPages());
    open(QStringLiteral("Aufräumen leicht gemacht"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 15000);
    // The colours the engine gives the page, and the pixels it draws: a dark
    // ground, light paragraphs.
    QStringList colours;
    // Until the document is complete the script answers with an empty text, which splits into one
    // part. Two parts therefore mean that both colours are in. They are joined by a semicolon
    // because the colours contain commas.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            colours = scriptAnswer(m_window->browser().page(),
                                   QStringLiteral(
                                       "document.readyState == 'complete' ? [getComputedStyle(document.body)"
                                       ".backgroundColor, getComputedStyle(document.querySelector('article p'))"
                                       ".color].join(';') : ''"))
                          .toString()
                          .split(QLatin1Char(';'));
            return colours.size() == 2;
        }(),
        15000);
    // Reads the engine's notation: "rgb(30, 30, 30)" is cut to "30, 30, 30", split into three
    // numbers and gives a lightness of 30 out of 255. Anything with fewer than three parts gives
    // -1.
    const auto lightness = [](const QString &rgb) {
        const QStringList parts = rgb.mid(rgb.indexOf(QLatin1Char('(')) + 1).chopped(1).split(QLatin1Char(','));
        return parts.size() < 3
                   ? -1
                   : QColor(parts[0].toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt()).lightness();
    };
    // The lower bound keeps the -1 of an unreadable colour from passing as dark. The light side
    // needs no such bound, as -1 is not above 192.
    QVERIFY2(lightness(colours[0]) >= 0 && lightness(colours[0]) < 64, qPrintable(colours.join(QLatin1Char(' '))));
    QVERIFY2(lightness(colours[1]) > 192, qPrintable(colours.join(QLatin1Char(' '))));
    QImage shot;
    int ground = -1;
    int brightest = -1;
    // The style being right does not mean it has been drawn yet, so pictures of the widget are
    // taken until one shows it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            shot = m_window->browser().grab().toImage();
            if (shot.isNull())
                return false;
            // A point four pixels from the left and bottom edges, in the margin, where the ground
            // is expected and no text.
            ground = shot.pixelColor(4, shot.height() - 4).lightness();
            // Every second pixel in both directions is a quarter of the picture, enough to meet
            // the strokes of the text and quick enough to repeat.
            for (int y = 0; y < shot.height(); y += 2) {
                for (int x = 0; x < shot.width(); x += 2)
                    brightest = std::max(brightest, shot.pixelColor(x, y).lightness());
            }
            return ground < 64 && brightest > 192;
        }(),
        15000);
}

// Supplies main() with the application object the widgets need. The include after it brings in the
// moc output, which a class with Q_OBJECT in a .cpp file requires.
QTEST_MAIN(TestReadingMode)
#include "tst_readingmode.moc"
