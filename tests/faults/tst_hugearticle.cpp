// Article pages of 8 MiB without a single line break, opened with "only the
// article text" by the ticker's own cutting (without an article reader): a
// page within the download limit is shown rewritten like any other that
// holds no marked article; one byte more is shown whole from its address,
// and the article file written before stays. (Reading such a page to its
// article in the browser's engine: tst_readingmode.)
#include "feeds/headline.h"
#include "newscolumnrig.h"
#include "ticker/ticker.h"
#include "feeds/headlinegrid.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;

namespace {

constexpr qint64 Limit = 8 * 1024 * 1024;
const QString Article = QStringLiteral("/newsticker/meldung/1.html");
const QByteArray PageBase = "http://www.heise.de/newsticker/meldung/";

// `size` bytes of one line: a head, the repeated unit, a tail.
QByteArray oneLinePage(const QByteArray &unit, qint64 size)
{
    const QByteArray head = "<html><body><p>";
    const QByteArray tail = "</p></body></html>";
    QByteArray page = head;
    page.reserve(size);
    while (page.size() + unit.size() + tail.size() <= size)
        page += unit;
    page += QByteArray(size - page.size() - tail.size(), 'z');
    page += tail;
    return page;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHugeArticle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneLinePages_data();
    void oneLinePages();

private:
    QTemporaryDir m_home;
    TestHttpServer m_server;
};

void TestHugeArticle::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    // The test server is the proxy: the links keep the publisher's host name.
    qputenv("http_proxy", QStringLiteral("http://%1").arg(m_server.hostPort()).toUtf8());
    qputenv("no_proxy", "");
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    OnlineCheck::setOverride([] { return true; });

    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[SETUP]\nparsenews=1\nheise=1\nsecurity=0\nmobil=0\ngolem=0\npcwelt=0\ncbase=0\n");
    ini.close();

    m_server.setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/newsticker/heise.rdf"), [] {
        TestHttpServer::Response r;
        r.body = fixtures::rdf({{QStringLiteral("Riesige Meldung"), QStringLiteral("http://www.heise.de") + Article}});
        return r;
    }());
    m_server.setRoute(QStringLiteral("www.kivoedv.de"), QStringLiteral("/KivoVorlix"), [] {
        TestHttpServer::Response r;
        r.body = "<html><body>Start</body></html>";
        r.contentType = "text/html";
        return r;
    }());
}

void TestHugeArticle::cleanupTestCase()
{
    qunsetenv("http_proxy");
    OnlineCheck::setOverride({});
}

void TestHugeArticle::oneLinePages_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("shown"); // the article file; empty: shown from its address

    const QByteArray text = oneLinePage("Ein Satz ohne Zeilenumbruch. ", Limit);
    QTest::newRow("8 MiB of text") << text << text + "\r\n";

    // A picture every kilobyte, relative and rooted addresses mixed.
    const QByteArray unit = "<img src =\"b.jpg\"> <img src =\"/bilder/a.jpg\">" + QByteArray(980, 'w');
    const QByteArray pictures = oneLinePage(unit, Limit);
    QByteArray rewritten = pictures;
    rewritten.replace("<img src =\"b.jpg\"", "<img src =\"" + PageBase + "b.jpg\"");
    rewritten.replace("<img src =\"/bilder/a.jpg\"", "<img src =\"http://www.heise.de/bilder/a.jpg\"");
    QTest::newRow("8 MiB with thousands of pictures") << pictures << rewritten + "\r\n";

    // One unquoted address that runs to the end of the page.
    const QByteArray endless = "<img src =" + QByteArray(Limit - 10, 'q');
    QTest::newRow("8 MiB of one address") << endless << "<img src =" + PageBase + QByteArray(Limit - 10, 'q') + "\r\n";

    QTest::newRow("one byte over 8 MiB") << oneLinePage("Ein Satz ohne Zeilenumbruch. ", Limit + 1) << QByteArray();
}

void TestHugeArticle::oneLinePages()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, shown);

    TestHttpServer::Response response;
    response.body = page;
    response.contentType = "text/html";
    m_server.setRoute(QStringLiteral("www.heise.de"), Article, response);

    // The article shown before: it stays when the new one is refused.
    const QString articleFile = Ticker::articleFilePath();
    const QByteArray before = "<p>Vorige Meldung</p>\r\n";
    {
        QFile file(articleFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }

    NewsColumnRig column;
    // As the program starts: the archive opened, the first refresh run.
    column.ticker().openArchive({});
    QVERIFY(column.refresh());
    QCOMPARE(column.newsModel().rowCount(), 1);

    QSignalSpy articleShown(&column.ticker(), &Ticker::articleReady);
    QSignalSpy wholePage(&column.ticker(), &Ticker::wholePageRequested);
    const int hitsBefore = m_server.hits(Article);
    column.setCurrentNewsRow(0);
    column.openChosenHeadline();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.hits(Article) > hitsBefore, 20000);
    if (!shown.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(articleShown.count(), 1, 30000);
        QCOMPARE(articleShown.first().first().toString(), articleFile);
        QCOMPARE(wholePage.count(), 0);
        const QByteArray written = readFile(articleFile);
        QCOMPARE(written.size(), shown.size());
        QVERIFY(written == shown);
        QCOMPARE(column.statusText(), column.ticker().refresh().LastRefreshText());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(wholePage.count(), 1, 30000);
        QCOMPARE(webAddressForLink(wholePage.first().first().toString()),
                 QUrl(QString::fromLatin1(PageBase) + QStringLiteral("1.html")));
        QCOMPARE(articleShown.count(), 0);
        QVERIFY(!column.statusText().contains(QStringLiteral("nicht geladen")));
        QCOMPARE(readFile(articleFile), before);
    }
    column.setup().end(true);
}

QTEST_MAIN(TestHugeArticle)
#include "tst_hugearticle.moc"
