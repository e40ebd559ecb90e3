// Article pages of 8 MiB without a single line break, opened with "only the
// article text": a page within the download limit is read to its article, or
// shown rewritten like any other where it holds none; one byte more is shown
// whole from its address, and the article file written before stays.
#include "windows/browserview.h"
#include "mainwindowrig.h"
#include "ticker/ticker.h"
#include "windows/mainwindow.h"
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

    m_server.setRoute(QStringLiteral("www.heise.de"), QStringLiteral("/newsticker/heise.rdf"),
                      [] {
                          TestHttpServer::Response r;
                          r.body = fixtures::rdf({{QStringLiteral("Riesige Meldung"), QStringLiteral("http://www.heise.de") + Article}});
                          return r;
                      }());
    m_server.setRoute(QStringLiteral("www.kivoedv.de"), QStringLiteral("/KivoVorlix"),
                      [] {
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
    QTest::addColumn<QByteArray>("shown");   // the article file; empty: shown from its address
    // When the machine reads the page to its article in time: text the
    // reading page holds, and how large it is at least.
    QTest::addColumn<QByteArray>("articleText");
    QTest::addColumn<qint64>("articleBytes");

    // Text enough for an article: the reading page holds it, unless the
    // machine is too slow to read it in time; then it is shown whole.
    const QByteArray text = oneLinePage("Ein Satz ohne Zeilenumbruch. ", Limit);
    QTest::newRow("8 MiB of text") << text << text + "\r\n" << "<p>" + text.mid(15, 4096) << qint64(Limit - 1024);

    // A picture every kilobyte, relative and rooted addresses mixed.
    const QByteArray unit = "<img src =\"b.jpg\"> <img src =\"/bilder/a.jpg\">" + QByteArray(980, 'w');
    const QByteArray pictures = oneLinePage(unit, Limit);
    QByteArray rewritten = pictures;
    rewritten.replace("<img src =\"b.jpg\"", "<img src =\"" + PageBase + "b.jpg\"");
    rewritten.replace("<img src =\"/bilder/a.jpg\"", "<img src =\"http://www.heise.de/bilder/a.jpg\"");
    QTest::newRow("8 MiB with thousands of pictures")
        << pictures << rewritten + "\r\n" << QByteArray(980, 'w') << qint64(Limit / 2);

    // One unquoted address that runs to the end of the page.
    const QByteArray endless = "<img src =" + QByteArray(Limit - 10, 'q');
    QTest::newRow("8 MiB of one address") << endless << "<img src =" + PageBase + QByteArray(Limit - 10, 'q') + "\r\n"
                                          << QByteArray() << qint64(0);

    QTest::newRow("one byte over 8 MiB") << oneLinePage("Ein Satz ohne Zeilenumbruch. ", Limit + 1) << QByteArray()
                                         << QByteArray() << qint64(0);
}

void TestHugeArticle::oneLinePages()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, shown);
    QFETCH(QByteArray, articleText);
    QFETCH(qint64, articleBytes);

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

    MainWindowRig window;
    window.show();
    QSignalSpy done(&window.ticker().refresh(), &RefreshCycle::refreshFinished);
    window.tStartTimer();
    QVERIFY(done.count() > 0 || done.wait(20000));
    QCOMPARE(window.newsModel().rowCount(), 1);

    const int hitsBefore = m_server.hits(Article);
    window.setCurrentNewsRow(0);
    window.OpenSelectedHeadline();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.hits(Article) > hitsBefore, 20000);
    if (!shown.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(window.browser().url(), QUrl::fromLocalFile(articleFile), 30000);
        const QByteArray written = readFile(articleFile);
        if (written.startsWith("<!DOCTYPE html>")) {
            // Read to its article: the whole text, on the ticker's own page.
            QVERIFY2(!articleText.isEmpty(), "a page without an article was read to one");
            QVERIFY(written.contains(articleText));
            QVERIFY(written.size() > articleBytes);
            QCOMPARE(window.statusText(),
                     window.ticker().refresh().LastRefreshText() + QStringLiteral("         - Meldung © by Heise Online"));
        } else {
            QCOMPARE(written.size(), shown.size());
            QVERIFY(written == shown);
            QCOMPARE(window.statusText(), window.ticker().refresh().LastRefreshText());
        }
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(window.browser().url(), QUrl(QString::fromLatin1(PageBase) + QStringLiteral("1.html")),
                                  30000);
        QVERIFY(!window.statusText().contains(QStringLiteral("nicht geladen")));
        QCOMPARE(readFile(articleFile), before);
    }
    window.closeFromSignal();
}

QTEST_MAIN(TestHugeArticle)
#include "tst_hugearticle.moc"
