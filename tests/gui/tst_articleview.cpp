// Opening headlines against publisher pages served on loopback. The test
// server is the proxy for every download, so the links keep the publishers'
// host names as in real feeds.
#include "windows/browserview.h"
#include "mainwindowrig.h"
#include "ticker/ticker.h"
#include "windows/mainwindow.h"
#include "windows/setuppanel.h"
#include "archive/archivestore.h"
#include "feeds/headlinegrid.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "pageanswer.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kivo;
using testsupport::part;
using testsupport::scriptAnswer;

namespace {
// Path only, without host: the same constant serves as the route key, as the key for the hit
// counter and as the tail of the full link.
const QString HeiseArticle = QStringLiteral("/newsticker/meldung/100.html");
// Opened by one test only, which expects its hit count to be exactly 1.
const QString SlowArticle = QStringLiteral("/newsticker/meldung/101.html");
// A Golem page without the article's marker lines: shown whole.
const QString UncutArticle = QStringLiteral("/news/400.html");
// Comes back byte for byte as the expected article file in creditGoesWithItsArticle, line ends
// included.
const QByteArray UncutPage = "<html><head><title>golem</title></head>\r\n<body>\r\n<h1>Golem testet</h1>\r\n"
                             "<p>Ganze Seite</p>\r\n</body></html>\r\n";

// Builds a page whose article lies between the "<!-- Meldung -->" comment and the last
// "</HEISETEXT>". Navigation stands before it and the footer after it, so a cut at the wrong place
// shows up in the article file. The end mark occurs twice, with an advertisement between the two,
// because the expected cut runs to the second one. The word ties heading, picture and text
// together: "Kernel" gives the picture /bilder/Kernel.jpg.
QByteArray heisePage(const QByteArray &word, const QByteArray &localPicture = QByteArray())
{
    // Without a path the line is left out altogether, so the page has no element with the id
    // "lokal".
    const QByteArray local = localPicture.isEmpty() ? QByteArray()
                                                    : "<img id=\"lokal\" src=\"file://" + localPicture + "\">\r\n";
    // The blank before "=" in the picture tag is deliberate input: the relative address has to be
    // completed even when written this way. \xe4 is a single Latin-1 byte, which is not valid
    // UTF-8 here and so would reveal any recoding on the way to the article file.
    return "<html><head><title>heise</title></head>\r\n<body>\r\n<div>Navigation</div>\r\n"
           "<!-- Meldung -->\r\n<h1>"
           + word + "</h1>\r\n    <img src =\"/bilder/" + word + ".jpg\" id=\"fern\">\r\n" + local + "<p>Text \xe4 "
           + word + "</p>\r\n</HEISETEXT>\r\n<div>Werbung</div>\r\n</HEISETEXT>\r\n<footer/>\r\n</body></html>\r\n";
}

// The default type suits the feeds; pages and pictures have to name their own.
TestHttpServer::Response resp(const QByteArray &body, const QByteArray &type = "text/xml")
{
    TestHttpServer::Response r;
    r.body = body;
    r.contentType = type;
    return r;
}

// One archive row with every column read as text, so the read flag compares as "0" or "1".
struct Row
{
    QString newsId, meldung, link, gelesen, typ, datum;
};
} // namespace

// Each test gets a new main window and an empty archive, while the server and the home folder last
// for the whole run. Tests run in the order of their declaration, and some compare absolute hit
// counts, so a new test that opens the same article earlier can upset them.
class TestArticleView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void refreshArchivesEachHeadlineOnce();
    void wholePageWhenArticleTextIsOff();
    void articleTextWhenOn();
    void offlineOpeningMarksNothing();
    void laterChoiceWinsOverSlowerDownload();
    void creditGoesWithItsArticle_data();
    void creditGoesWithItsArticle();
    void failedArticleNamesItsAddressInTheTooltip();
    void homePageButton();
    void brokenArchiveKeepsTheListGoing();

private:
    void refresh();
    int rowOf(const QString &title) const;
    QList<Row> archiveRows() const;

    // Handed to the program as its home through the environment; the archive lies in its "data"
    // folder.
    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_server;
    // Declared after the server, so the window would go first if both were still alive at the end.
    std::unique_ptr<TfrmMainKivoVorlix> m_window;
};

void TestArticleView::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_server = std::make_unique<TestHttpServer>();
    // The environment has to be complete before init() makes the first window. The empty no_proxy
    // takes no host out of the proxy rule, and the system configuration makes Qt look these
    // settings up.
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    qputenv("http_proxy", QStringLiteral("http://%1").arg(m_server->hostPort()).toUtf8());
    qputenv("no_proxy", "");
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // Opening a headline depends on this answer, so it must not hang on the real network state of
    // the machine.
    OnlineCheck::setOverride([] { return true; });

    auto rdf = [](const QList<fixtures::Item> &items, bool image = false) { return fixtures::rdf(items, image); };
    // The order of feeds and items here fixes the archive order the tests index: these three
    // become rows 0, 1 and 2. No route is set for 102.html, and the failed download test counts on
    // the 404 that follows.
    m_server->setRoute(
        QStringLiteral("www.heise.de"), QStringLiteral("/newsticker/heise.rdf"),
        resp(rdf(
            {{QStringLiteral("Neuer Kernel erschienen"), QStringLiteral("http://www.heise.de") + HeiseArticle},
             {QStringLiteral("Langsame Meldung"), QStringLiteral("http://www.heise.de") + SlowArticle},
             {QStringLiteral("Heise's Welt"), QStringLiteral("http://www.heise.de/newsticker/meldung/102.html")}})));
    m_server->setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/security/news/news.rdf"),
                       resp(rdf({{QStringLiteral("Lücke geschlossen"),
                                  QStringLiteral("http://www.heise.de/security/news/200.html")}})));
    m_server->setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/mobil/newsticker/heise.rdf"),
                       resp(rdf({{QStringLiteral("Neues Telefon"),
                                  QStringLiteral("http://www.heise.de/mobil/newsticker/300.html")}})));
    // The second title repeats the first Heise headline under another link. That is why the list
    // shows nine rows but the archive holds eight.
    m_server->setRoute(QStringLiteral("www.golem.de"), QStringLiteral("/golem_backend.rdf"),
                       resp(rdf({{QStringLiteral("Golem testet"), QStringLiteral("http://www.golem.de/news/400.html")},
                                 {QStringLiteral("Neuer Kernel erschienen"),
                                  QStringLiteral("http://www.golem.de/news/401.html")}},
                                true)));
    m_server->setRoute(QStringLiteral("www.pcwelt.de"), QStringLiteral("/news/rss/news.xml"),
                       resp(fixtures::rss(
                           {{QStringLiteral("PC-Tipps"), QStringLiteral("http://www.pcwelt.de/news/500.html")}})));
    m_server->setRoute(QStringLiteral("www.computerbase.de"), QStringLiteral("/rss/news.xml"),
                       resp(fixtures::rss({{QStringLiteral("Test einer Grafikkarte"),
                                            QStringLiteral("https://www.computerbase.de/600")}})));
    // A picture on this machine that the article page must not be able to read.
    QImage picture(5, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString localPicture = m_home.filePath(QStringLiteral("privat.png"));
    // The picture has to exist and be readable as an image; otherwise a width of 0 in the article
    // page would prove nothing.
    QVERIFY(picture.save(localPicture));
    // The same 5 by 5 picture is served by the publisher as well, so a loaded picture can be told
    // by its natural width of 5.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    m_server->setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/bilder/Kernel.jpg"), resp(png, "image/png"));
    const TestHttpServer::Response page = resp(heisePage("Kernel", localPicture.toUtf8()), "text/html");
    m_server->setRoute(QStringLiteral("www.heise.de"), HeiseArticle, page);
    TestHttpServer::Response slow = resp(heisePage("Langsam"), "text/html");
    // Long enough for a second headline to be opened and shown while this answer is still on its
    // way.
    slow.delayMs = 1500;
    m_server->setRoute(QStringLiteral("www.heise.de"), SlowArticle, slow);
    m_server->setRoute(QStringLiteral("www.golem.de"), UncutArticle, resp(UncutPage, "text/html"));
    // Only a menu and one short word, so that no article is found in it and the page is shown from
    // its own address.
    m_server->setRoute(QStringLiteral("www.pcwelt.de"), QStringLiteral("/news/500.html"),
                       resp("<html><body><nav><a href=\"/\">Start</a></nav><p>Kurz</p></body></html>", "text/html"));
    m_server->setRoute(QStringLiteral("www.kivoedv.de"), QStringLiteral("/KivoVorlix"),
                       resp("<html><body>Start</body></html>", "text/html"));
}

// Removing the folder comes before the window is made, because the window opens the archive inside
// it. A folder that is not there yet, as on the first call, does no harm.
void TestArticleView::init()
{
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
    m_window = std::make_unique<MainWindowRig>();
    m_window->show();
}

// Runs after a failed test too. So the offline answer set by one test never reaches the next, and
// the window lets go of the archive before init() deletes it.
void TestArticleView::cleanup()
{
    m_window->close();
    m_window.reset();
    OnlineCheck::setOverride([] { return true; });
}

void TestArticleView::cleanupTestCase()
{
    qunsetenv("http_proxy");
    OnlineCheck::setOverride({});
}

// Runs one full refresh and returns when it has ended. A failed check in here only leaves this
// helper; the calling test carries on.
void TestArticleView::refresh()
{
    // The spy stands before the start, since the cycle may finish within the call itself. In that
    // case wait() would find no new signal and run into its 20 seconds, hence the look at count()
    // first.
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    m_window->tStartTimer(); // opens the archive, then refreshes
    QVERIFY(done.count() > 0 || done.wait(20000));
}

// Returns the first row with this title, or -1. For "Neuer Kernel erschienen", which is listed
// twice, that is the Heise row and not the Golem one.
int TestArticleView::rowOf(const QString &title) const
{
    for (int r = 0; r < m_window->newsModel().rowCount(); ++r) {
        if (m_window->newsModel().title(r) == title)
            return r;
    }
    return -1;
}

// Reads the archive file over a connection of its own, so the tests see what was really stored and
// not what the program holds in memory. A file that cannot be opened gives an empty list, so
// callers that use at() need a filled archive.
QList<Row> TestArticleView::archiveRows() const
{
    QList<Row> rows;
    {
        // The inner block ends the life of the database and the query before removeDatabase();
        // with either still alive, Qt warns that the connection is in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_home.filePath(QStringLiteral("data/KivoVorlix.sqlite")));
        if (db.open()) {
            QSqlQuery q(QStringLiteral(
                            "select NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM from MELDUNGEN order by NEWSID"),
                        db);
            while (q.next())
                rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                             q.value(4).toString(), q.value(5).toString()});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

void TestArticleView::refreshArchivesEachHeadlineOnce()
{
    refresh();
    QVERIFY(m_window->ticker().DbConnected());
    // Three Heise headlines, one each for security and mobile, two from Golem, one each from the
    // last two feeds: 3 + 1 + 1 + 2 + 1 + 1 = 9.
    QCOMPARE(m_window->newsModel().rowCount(), 9);
    const QList<Row> rows = archiveRows();
    // One row per listed title, in list order; the Golem headline with a title
    // already archived is not stored again.
    QCOMPARE(rows.size(), 8);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The plain apostrophe of the feed is stored as an acute accent, so the third title differs
    // here from the one in the list.
    const QStringList expectedTitles = {QStringLiteral("Neuer Kernel erschienen"),
                                        QStringLiteral("Langsame Meldung"),
                                        QStringLiteral("Heise´s Welt"),
                                        QStringLiteral("Lücke geschlossen"),
                                        QStringLiteral("Neues Telefon"),
                                        QStringLiteral("Golem testet"),
                                        QStringLiteral("PC-Tipps"),
                                        QStringLiteral("Test einer Grafikkarte")};
    QCOMPARE(rows.at(0).newsId, QStringLiteral("1"));
    QCOMPARE(rows.at(0).link, QStringLiteral("www.heise.de/newsticker/meldung/100.html"));
    // Joins the type letters of all rows into one word, which checks the letter and the order of
    // the feeds in a single comparison.
    QString letters;
    QStringList titles;
    for (const Row &row : rows) {
        letters += row.typ;
        titles << row.meldung;
        QCOMPARE(row.gelesen, QStringLiteral("0"));
        QVERIFY(row.datum.startsWith(today));
    }
    QCOMPARE(letters, QStringLiteral("nnnsmgpc"));
    QCOMPARE(titles, expectedTitles);
    QCOMPARE(rows.last().link, QStringLiteral("https://www.computerbase.de/600"));

    // A second refresh brings the same titles again, and none of them may be stored twice.
    refresh();
    QCOMPARE(archiveRows().size(), 8);
}

// The check box is left as it starts, so the browser goes to the publisher's address itself.
void TestArticleView::wholePageWhenArticleTextIsOff()
{
    refresh();
    m_window->setCurrentNewsRow(rowOf(QStringLiteral("Neuer Kernel erschienen")));
    m_window->OpenSelectedHeadline();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(QStringLiteral("http://www.heise.de") + HeiseArticle),
                              10000);
    // Exactly one request: the browser's own. A further download by the program would make it two.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->hits(HeiseArticle), 1, 15000);
    // Row 0 is the opened headline; row 1 shows that the update did not touch its neighbour.
    QCOMPARE(archiveRows().at(0).gelesen, QStringLiteral("1"));
    QCOMPARE(archiveRows().at(1).gelesen, QStringLiteral("0"));

    // A title with an apostrophe is found in the archive as well.
    m_window->setCurrentNewsRow(rowOf(QStringLiteral("Heise's Welt")));
    m_window->OpenSelectedHeadline();
    QCOMPARE(archiveRows().at(2).gelesen, QStringLiteral("1"));
}

// With the box checked the program downloads the page itself, cuts out the article, writes it to a
// file and shows that file in the browser.
void TestArticleView::articleTextWhenOn()
{
    refresh();
    part<QCheckBox>(&*m_window, "articleTextOnlyBox")->setChecked(true);
    m_window->setCurrentNewsRow(rowOf(QStringLiteral("Neuer Kernel erschienen")));
    m_window->OpenSelectedHeadline();
    const QUrl article = QUrl::fromLocalFile(Ticker::articleFilePath());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), article, 15000);
    // This header shows that the program's own download fetched the page and not the web engine.
    QCOMPARE(m_server->lastHeaderFor(HeiseArticle, "User-Agent"), QByteArray("TJvMultiHttpGrabber Component"));
    // The article's pictures come from the publisher.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->hits(QStringLiteral("/bilder/Kernel.jpg")) >= 1, 10000);
    // The publisher's picture shows, the local file stays out of reach.
    QVariant widths;
    // The lambda is called on the spot, and the macro repeats the call until it returns true. The
    // last answer stays in `widths` for the check afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The article file runs no script of its own: looked at from the program's world.
            widths = scriptAnswer(
                m_window->browser().page(),
                QStringLiteral(
                    "[document.getElementById('fern').naturalWidth, document.getElementById('lokal').naturalWidth,"
                    " document.getElementById('lokal').complete]"));
            // While the elements are missing, the answer is no list of three and the loop goes on.
            // A natural width of 0 also holds during loading, so "complete" must be true before
            // the local picture counts as refused.
            const QVariantList list = widths.toList();
            return list.size() == 3 && list.at(0).toInt() == 5 && list.at(2).toBool();
        }(),
        10000);
    QCOMPARE(widths.toList().at(1).toInt(), 0);

    // The cut starts at the marker line and ends after the second end mark, with the picture
    // address made absolute and the Latin-1 byte untouched.
    QFile file(Ticker::articleFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("<!-- Meldung -->\r\n<h1>Kernel</h1>\r\n"
                        "    <img src =\"http://www.heise.de/bilder/Kernel.jpg\" id=\"fern\">\r\n"
                        "<img id=\"lokal\" src=\"file://"
                        + m_home.filePath(QStringLiteral("privat.png")).toUtf8()
                        + "\">\r\n"
                          "<p>Text \xe4 Kernel</p>\r\n</HEISETEXT>\r\n<div>Werbung</div>\r\n</HEISETEXT>\r\n"));
    QCOMPARE(m_window->statusText(),
             m_window->ticker().refresh().LastRefreshText() + QStringLiteral("         - Meldung © by Heise Online"));
    QCOMPARE(archiveRows().at(0).gelesen, QStringLiteral("1"));
    QCOMPARE(m_window->ticker().ReadHeadlines(), QStringList{QStringLiteral("Neuer Kernel erschienen")});

    // A page of another publisher in which no article is found is shown whole, from its address.
    m_window->setCurrentNewsRow(rowOf(QStringLiteral("PC-Tipps")));
    // The box is still checked here, yet the browser gets the web address instead of the article
    // file.
    m_window->OpenSelectedHeadline();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(QStringLiteral("http://www.pcwelt.de/news/500.html")),
                              10000);
}

// Opening while offline must neither list the headline as read nor set its flag in the archive.
void TestArticleView::offlineOpeningMarksNothing()
{
    refresh();
    // Switched only after the refresh, which needs the connection to fill the list.
    OnlineCheck::setOverride([] { return false; });
    const QUrl before = m_window->browser().url();
    m_window->setCurrentNewsRow(rowOf(QStringLiteral("Neuer Kernel erschienen")));
    m_window->OpenSelectedHeadline();
    QVERIFY(m_window->ticker().ReadHeadlines().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), before, 10000);
    QCOMPARE(archiveRows().at(0).gelesen, QStringLiteral("0"));
}

// The slow page is asked for first and answers last. Its late arrival must not overwrite the
// article that was chosen after it.
void TestArticleView::laterChoiceWinsOverSlowerDownload()
{
    refresh();
    part<QCheckBox>(&*m_window, "articleTextOnlyBox")->setChecked(true);
    m_window->setCurrentNewsRow(rowOf(QStringLiteral("Langsame Meldung")));
    m_window->OpenSelectedHeadline();
    m_window->setCurrentNewsRow(rowOf(QStringLiteral("Neuer Kernel erschienen")));
    m_window->OpenSelectedHeadline();
    // Wait until the slow page has arrived as well, then look.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->hits(SlowArticle), 1, 15000);
    // Leaves a second over the 1500 ms by which the server holds back the slow page.
    QTest::qWait(2500);
    QFile file(Ticker::articleFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is looked at, since a late write would show there: both pages go to the same path.
    const QByteArray shown = file.readAll();
    QVERIFY(shown.contains("<h1>Kernel</h1>"));
    QVERIFY(!shown.contains("Langsam"));
    // Both headlines count as read, although the first one never came to be shown.
    QCOMPARE(m_window->ticker().ReadHeadlines().size(), 2);
}

// Each row fills either the headline or the link, and the empty one selects the way the test
// leaves the article.
void TestArticleView::creditGoesWithItsArticle_data()
{
    QTest::addColumn<QString>("headline"); // opened after the article with its credit
    QTest::addColumn<QString>("linkInPage"); // or followed from inside the article
    QTest::addColumn<QUrl>("shownUrl");
    QTest::addColumn<QByteArray>("shownFile"); // the article file afterwards, or empty when not looked at
    // Qt calls this function after initTestCase(), so the home folder in the environment already
    // decides the path.
    const QUrl articleFile = QUrl::fromLocalFile(Ticker::articleFilePath());
    const QUrl pcwelt(QStringLiteral("http://www.pcwelt.de/news/500.html"));
    QTest::newRow("article without its block")
        << QStringLiteral("Golem testet") << QString() << articleFile << UncutPage;
    QTest::newRow("page without an article") << QStringLiteral("PC-Tipps") << QString() << pcwelt << QByteArray();
    QTest::newRow("link in the article") << QString() << pcwelt.toString() << pcwelt << QByteArray();
}

// Shows an article with its credit in the status line, then moves on to something else and expects
// the credit to be gone.
void TestArticleView::creditGoesWithItsArticle()
{
    QFETCH(QString, headline);
    QFETCH(QString, linkInPage);
    QFETCH(QUrl, shownUrl);
    QFETCH(QByteArray, shownFile);
    refresh();
    part<QCheckBox>(&*m_window, "articleTextOnlyBox")->setChecked(true);
    // The start page of the first refresh is in before the article comes.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(QStringLiteral("http://www.kivoedv.de/KivoVorlix")),
                              10000);
    // Taken before the article is opened, as the exact text the status line has to return to.
    const QString refreshed = m_window->ticker().refresh().LastRefreshText();
    m_window->setCurrentNewsRow(rowOf(QStringLiteral("Neuer Kernel erschienen")));
    m_window->OpenSelectedHeadline();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl::fromLocalFile(Ticker::articleFilePath()), 15000);
    QCOMPARE(m_window->statusText(), refreshed + QStringLiteral("         - Meldung © by Heise Online"));

    if (!headline.isEmpty()) {
        m_window->setCurrentNewsRow(rowOf(headline));
        m_window->OpenSelectedHeadline();
    } else {
        // The address may change before the document is finished; a link added too early could be
        // lost with the old page.
        QTRY_VERIFY_WITH_TIMEOUT(scriptAnswer(m_window->browser().page(),
                                              QStringLiteral("location.protocol + document.readyState"))
                                         .toString()
                                     == QLatin1String("file:complete"),
                                 10000);
        // A world apart from the page's own still reaches its elements, so the link can be added
        // and clicked although the article runs no script.
        m_window->browser().page()->runJavaScript(
            QStringLiteral(
                "const a = document.createElement('a'); a.href = '%1'; document.body.appendChild(a); a.click();")
                .arg(linkInPage),
            QWebEngineScript::ApplicationWorld);
    }
    // Golem's page is shown from the same file address as the article before it. So the vanished
    // credit is the sign that the change has happened, and the file content below tells which page
    // is there.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->statusText().contains(QStringLiteral("© by")), 15000);
    QCOMPARE(m_window->statusText(), refreshed);
    QCOMPARE(part<QLabel>(&*m_window, "statusText")->toolTip(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), shownUrl, 10000);
    if (!shownFile.isEmpty()) {
        QFile file(Ticker::articleFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), shownFile);
    }
}

// The status line has room for the short reason only; the full address goes into the tooltip.
void TestArticleView::failedArticleNamesItsAddressInTheTooltip()
{
    refresh();
    part<QCheckBox>(&*m_window, "articleTextOnlyBox")->setChecked(true);
    // Another test has opened this headline before, so only the difference counts.
    const int hitsBefore = m_server->hits(QStringLiteral("/newsticker/meldung/102.html"));
    m_window->setCurrentNewsRow(rowOf(QStringLiteral("Heise's Welt")));
    m_window->OpenSelectedHeadline();
    const QString brief = m_window->ticker().refresh().statusWithNote(
        QStringLiteral("Artikel nicht geladen: HTTP-Fehler 404"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusText(), brief, 15000);
    QCOMPARE(part<QLabel>(&*m_window, "statusText")->toolTip(),
             QStringLiteral(
                 "Artikel nicht geladen: HTTP-Fehler 404 bei http://www.heise.de/newsticker/meldung/102.html"));
    // One request and no more: neither a second try nor the browser going to the address itself.
    QCOMPARE(m_server->hits(QStringLiteral("/newsticker/meldung/102.html")), hitsBefore + 1);
}

// Walks through the choices for the home page: box off, box on with an empty field, box on with an
// address, box off again.
void TestArticleView::homePageButton()
{
    m_window->btnHomepageClick();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(QStringLiteral("http://www.kivoedv.de/KivoVorlix")),
                              10000);
    part<QCheckBox>(&*m_window, "ownHomePageBox")->setChecked(true);
    m_window->btnHomepageClick(); // empty address: the product page
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(QStringLiteral("http://www.kivoedv.de/KivoVorlix")),
                              10000);
    // The blanks around the address are part of the test; the browser has to get it without them.
    part<QLineEdit>(&*m_window, "homePageEdit")->setText(QStringLiteral("  http://www.golem.de/news/400.html "));
    m_window->btnHomepageClick();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(QStringLiteral("http://www.golem.de/news/400.html")),
                              10000);
    // The field still holds the Golem address, but without the check mark it no longer counts.
    part<QCheckBox>(&*m_window, "ownHomePageBox")->setChecked(false);
    m_window->btnHomepageClick();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(QStringLiteral("http://www.kivoedv.de/KivoVorlix")),
                              10000);
}

// With an unusable archive, the error is reported once the window is up, and list and reading go
// on without the archive.
void TestArticleView::brokenArchiveKeepsTheListGoing()
{
    // The window from init() has to let go of the archive before the file is replaced.
    m_window->close();
    m_window.reset();
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile junk(m_home.filePath(QStringLiteral("data/KivoVorlix.sqlite")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of "x" have no SQLite header, so the file cannot pass for a database.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    m_window = std::make_unique<MainWindowRig>();
    m_window->show();
    m_window->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<QMessageBox *>(QStringLiteral("ArchiveError")), 5000);
    QVERIFY(!m_window->lastMessage().isEmpty());
    // The same nine headlines as with a working archive, though no connection exists.
    refresh();
    QVERIFY(!m_window->ticker().DbConnected());
    QCOMPARE(m_window->newsModel().rowCount(), 9);
    m_window->setCurrentNewsRow(0);
    m_window->OpenSelectedHeadline();
    // The list of read headlines works from memory, without a row to mark.
    QCOMPARE(m_window->ticker().ReadHeadlines().size(), 1);
}

// The class with Q_OBJECT sits in this source file, so the generated moc code has to be included
// below it.
QTEST_MAIN(TestArticleView)
#include "tst_articleview.moc"
