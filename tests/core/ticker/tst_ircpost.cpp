// Changed top headlines reach IRC through a running WeeChat, seen by another client.
#include "feeds/ircline.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "ircpeers.h"
#include "testhttpserver.h"
#include "tickerrig.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;

// One local HTTP server delivers all feeds and the home page, and a settings file in a temporary
// home points the ticker to it and to the WeeChat relay. Changed settings are followed by a new
// TickerRig; changed feeds only need another refresh.
class TestIrcPost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refreshPostsOneLinePerChangedSource();
    void withoutWeeChatRefreshesAsBefore();

private:
    void writeSettings(quint16 relayPort, const QString &password, const QString &setup = QString());
    void refresh(TickerRig &rig);
    static QList<fixtures::Item> numberedItems(NewsSource source);
    void setFeed(NewsSource source, const QList<fixtures::Item> &items);

    QTemporaryDir m_home;
    TestHttpServer m_server;
};

void TestIrcPost::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    // Reports the machine as online in any case, so the refreshes do not depend on a real network
    // connection.
    OnlineCheck::setOverride([] { return true; });
    for (NewsSource source : allNewsSources())
        setFeed(source, numberedItems(source));
    m_server.setBody(QStringLiteral("/KivoVorlix"), "<html><body>Start</body></html>", "text/html");
}

// Two items per source; the first is the top headline that gets posted, with a link ending in the
// source's key and /1.html.
QList<fixtures::Item> TestIrcPost::numberedItems(NewsSource source)
{
    const NewsSourceInfo &info = sourceInfo(source);
    return fixtures::numbered(info.title, QStringLiteral("http://www.example.invalid/") + info.subscriptionKey, 2);
}

// Replaces what the server returns at the source's path, so the next refresh sees the new items.
// The source's table entry decides between RSS and RDF.
void TestIrcPost::setFeed(NewsSource source, const QList<fixtures::Item> &items)
{
    const NewsSourceInfo &info = sourceInfo(source);
    m_server.setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                 : fixtures::rdf(items, info.firstItemIndex == 2));
}

// Writes the whole file anew. An empty setup means the standard section with channel #news, so a
// test of an empty channel has to pass a full section with a bare chan= line. The first arg()
// fills every %1 at once, which gives all hosts the same server.
void TestIrcPost::writeSettings(quint16 relayPort, const QString &password, const QString &setup)
{
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write((setup.isEmpty() ? QStringLiteral("[SETUP]\nmirc=1\npublic=1\nchan=#news\nprivat=0\n") : setup).toUtf8());
    ini.write(QStringLiteral("[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%1/KivoVorlix\n"
                             "[IRC]\nAddress=127.0.0.1\nPort=%2\nPassword=%3\nServer=test\n")
                  .arg(m_server.hostPort())
                  .arg(relayPort)
                  .arg(password)
                  .toUtf8());
}

void TestIrcPost::refresh(TickerRig &rig)
{
    // A failure here returns only from this helper, so the test goes on after a refresh that
    // failed.
    QVERIFY(rig.refresh());
}

void TestIrcPost::refreshPostsOneLinePerChangedSource()
{
    QString missing;
    if (!ircpeers::available(&missing))
        QSKIP(qPrintable(QStringLiteral("IRC-Programme fehlen: ") + missing));
    ircpeers::IrcServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    ircpeers::WeeChatPeer weechat;
    QVERIFY2(weechat.start(server.port(), QStringLiteral("geheim"), QStringLiteral("#news"), &error),
             qPrintable(error));
    ircpeers::RawIrcClient listener;
    // The listener has to be in the channel before the first refresh, since IRC does not repeat
    // earlier messages to those who join later.
    QVERIFY(listener.connectAndJoin(server.port(), QStringLiteral("zuhoerer"), QStringLiteral("#news"), 10000));

    writeSettings(weechat.relayPort(), QStringLiteral("geheim"));
    TickerRig rig;
    refresh(rig);
    QTest::qWait(1500); // the posts go out right after the refresh, from the event loop
    const QStringList lines = listener.privmsgs(6, 15000);
    QCOMPARE(lines.size(), 6);
    QStringList expected;
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        expected
            << QStringLiteral("KivoVorlix: %1 1 www.example.invalid/%2/1.html").arg(info.title, info.subscriptionKey);
    }
    // Only the end of each line is compared, because a received line begins with the sender and
    // the command. The order must be that of allNewsSources().
    for (int i = 0; i < 6; ++i)
        QVERIFY2(lines.at(i).endsWith(QLatin1String(":") + expected.at(i)), qPrintable(lines.at(i)));

    // Unchanged feeds post nothing more.
    refresh(rig);
    QTest::qWait(1000);
    // Asking for a seventh line waits for one that must not come. The listener keeps all lines
    // since it joined, so the count stays at 6.
    QCOMPARE(listener.privmsgs(7, 1500).size(), 6);

    // A top headline of some 5 KB is still one line, and its link arrives whole.
    const NewsSource longSource = allNewsSources().front();
    // Umlauts take two bytes each in UTF-8, so the title is longer in bytes than in characters,
    // and the line limit counts bytes.
    const QString longTitle
        = QStringLiteral("Überlänge: ")
          + QStringLiteral("Größere Änderungen für Bürger und Behörden in München ").repeated(100).trimmed();
    QVERIFY(longTitle.toUtf8().size() > 5000);
    const QString longLink = QStringLiteral("www.example.invalid/%1/ueberlaenge.html")
                                 .arg(sourceInfo(longSource).subscriptionKey);
    QList<fixtures::Item> longItems = numberedItems(longSource);
    longItems.front() = {longTitle, QStringLiteral("http://") + longLink};
    setFeed(longSource, longItems);
    refresh(rig);
    // The usual feed is put back before the checks, so a failed one cannot leave the long headline
    // to a later refresh.
    setFeed(longSource, numberedItems(longSource));
    QTest::qWait(1500);
    const QStringList afterLong = listener.privmsgs(8, 3000);
    QCOMPARE(afterLong.size(), 7);
    const QString posted = afterLong.last();
    const QString channelPrefix = QStringLiteral(" PRIVMSG #news :");
    QVERIFY2(posted.contains(channelPrefix), qPrintable(posted));
    const QString text = posted.mid(posted.indexOf(channelPrefix) + channelPrefix.size());
    QVERIFY2(text.toUtf8().size() <= IrcLineMaxBytes, qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("\u2026 ") + longLink), qPrintable(text));
    // Takes out the shortened title: 12 is the length of "KivoVorlix: ", and 2 stands for the
    // ellipsis and the blank before the link.
    const QString shownTitle = text.mid(12, text.size() - 12 - longLink.size() - 2);
    QVERIFY2(text.startsWith(QStringLiteral("KivoVorlix: Überlänge: Größere")), qPrintable(text));
    // The blank after the shown part must also follow it in the full title, which proves that the
    // cut falls at the end of a word.
    QVERIFY2(longTitle.startsWith(shownTitle + QLatin1Char(' ')), qPrintable(text));

    // "Post to Channel:" with an empty channel posts nothing to any channel.
    writeSettings(weechat.relayPort(), QStringLiteral("geheim"),
                  QStringLiteral("[SETUP]\nmirc=1\npublic=1\nchan=\nprivat=0\n"));
    TickerRig second;
    refresh(second);
    QTest::qWait(1000);
    QCOMPARE(listener.privmsgs(8, 1500).size(), 7);
}

void TestIrcPost::withoutWeeChatRefreshesAsBefore()
{
    // The port is a free one and no WeeChat is started for it, so posting finds no relay to talk
    // to.
    writeSettings(ircpeers::freeLoopbackPort(), QStringLiteral("geheim"));
    TickerRig rig;
    QSignalSpy failures(&rig.ticker, &Ticker::articleFailed);
    refresh(rig);
    QTest::qWait(300); // the posts run right after the refresh
    // Six sources with two items each give 12 rows, so the missing relay has cost no headline.
    QCOMPARE(rig.headlines.rowCount(), 12);
    QCOMPARE(failures.count(), 0);
}

QTEST_GUILESS_MAIN(TestIrcPost)
#include "tst_ircpost.moc"
