// WeeChat goes away between two posts: the next refresh ends as usual, its
// post is dropped without a word (as when no client runs), and once WeeChat
// is back on its relay port the post after that arrives.
#include "tickerrig.h"
#include "ticker/ticker.h"
#include "feeds/headlinegrid.h"
#include "irc/ircposter.h"
#include "irc/weechatrelay.h"
#include "platform/onlinecheck.h"

#include "feedfixtures.h"
#include "ircpeers.h"
#include "testhttpserver.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace kivo;

namespace {

const QString Password = QStringLiteral("Relais-Passwort-9");
const QString Channel = QStringLiteral("#news");

// A headless WeeChat whose relay always comes back on the same port.
class RelayClient
{
public:
    RelayClient(quint16 ircPort, quint16 relayPort)
        : m_ircPort(ircPort)
        , m_relayPort(relayPort)
    {
    }
    ~RelayClient() { stop(false); }

    bool start(QString *error)
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // Ends with the test, even when the test aborts.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process->start(QStandardPaths::findExecutable(QStringLiteral("weechat-headless")),
                         {QStringLiteral("--dir"), m_home->filePath(QStringLiteral("wc")), QStringLiteral("--stdout"),
                          QStringLiteral("-r"),
                          QStringLiteral("/set relay.network.ipv6 off;/set relay.network.bind_address 127.0.0.1;"
                                         "/set relay.network.password %1")
                              .arg(Password),
                          QStringLiteral("-r"),
                          QStringLiteral("/set relay.weechat.commands msg,nick;/relay add weechat %1").arg(m_relayPort),
                          QStringLiteral("-r"),
                          QStringLiteral("/server add test 127.0.0.1/%1 -notls -nicks=kivo,kivo_,kivo__ -username=kivo "
                                         "-realname=Kivo -autojoin=%2 -anti_flood_prio_high=0")
                              .arg(m_ircPort)
                              .arg(Channel),
                          QStringLiteral("-r"), QStringLiteral("/connect test")});
        if (!m_process->waitForStarted(5000) || !ircpeers::waitForListening(m_relayPort, 15000)) {
            *error = QStringLiteral("WeeChat relay not listening: ") + QString::fromLocal8Bit(m_process->readAll());
            return false;
        }
        // Ready once WeeChat sits in the channel.
        WeeChatRelay relay;
        RelaySettings settings;
        settings.port = m_relayPort;
        settings.password = Password;
        relay.setSettings(settings);
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (relay.isConnected() || relay.connectToClient()) {
                const auto channels = relay.infolist(QStringLiteral("irc_channel"), QStringLiteral("0x0"),
                                                     QStringLiteral("test"));
                for (const QVariantMap &item : channels.value_or(QList<QVariantMap>())) {
                    if (item.value(QStringLiteral("name")).toString() == Channel)
                        return true;
                }
            }
            QThread::msleep(100);
        }
        *error = QStringLiteral("WeeChat did not join: ") + QString::fromLocal8Bit(m_process->readAll());
        return false;
    }

    // Kills it outright (SIGKILL) or lets it end on SIGTERM.
    void stop(bool kill)
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        if (kill)
            m_process->kill();
        else
            m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

private:
    quint16 m_ircPort;
    quint16 m_relayPort;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_process;
};

} // namespace

class TestRelayGone : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void relayGoesAwayBetweenPosts_data();
    void relayGoesAwayBetweenPosts();
    void silentRelayCostsTheWindowNothing();

private:
    void serve();
    void refresh(TickerRig &rig);
    void writeSettings(quint16 relayPort, const QString &password, const QString &channel);

    QTemporaryDir m_home;
    TestHttpServer m_server;
    QHash<NewsSource, QString> m_news; // sources with new headlines, and what is new
};

void TestRelayGone::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });
    m_server.setBody(QStringLiteral("/KivoVorlix"), "<html><body>Start</body></html>", "text/html");
}

void TestRelayGone::cleanupTestCase()
{
    OnlineCheck::setOverride({});
}

// Every feed with two headlines; a source with news has them in its titles.
void TestRelayGone::serve()
{
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const QString prefix = m_news.contains(source) ? info.title + QLatin1Char(' ') + m_news.value(source)
                                                       : info.title;
        const auto items = fixtures::numbered(prefix,
                                              QStringLiteral("http://www.example.invalid/") + info.subscriptionKey, 2);
        m_server.setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                     : fixtures::rdf(items, info.firstItemIndex == 2));
    }
}

// IRC on, posting to the channel, through the relay at the port.
void TestRelayGone::writeSettings(quint16 relayPort, const QString &password, const QString &channel)
{
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[SETUP]\nmirc=1\npublic=1\nchan=%4\nprivat=0\n"
                             "[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%1/KivoVorlix\n"
                             "[IRC]\nAddress=127.0.0.1\nPort=%2\nPassword=%3\nServer=test\n")
                  .arg(m_server.hostPort())
                  .arg(relayPort)
                  .arg(password, channel)
                  .toUtf8());
}

void TestRelayGone::refresh(TickerRig &rig)
{
    QVERIFY(rig.refresh());
}

void TestRelayGone::relayGoesAwayBetweenPosts_data()
{
    QTest::addColumn<bool>("kill");
    QTest::newRow("WeeChat killed") << true;
    QTest::newRow("WeeChat terminated") << false;
}

void TestRelayGone::relayGoesAwayBetweenPosts()
{
    QFETCH(bool, kill);
    QString missing;
    if (!ircpeers::available(&missing))
        QSKIP(qPrintable(QStringLiteral("IRC-Programme fehlen: ") + missing));

    ircpeers::IrcServer ircd;
    QString error;
    QVERIFY2(ircd.start(&error), qPrintable(error));
    ircpeers::RawIrcClient listener;
    QVERIFY(listener.connectAndJoin(ircd.port(), QStringLiteral("zuhoerer"), Channel, 10000));
    const quint16 relayPort = ircpeers::freeLoopbackPort();
    RelayClient weechat(ircd.port(), relayPort);
    QVERIFY2(weechat.start(&error), qPrintable(error));

    writeSettings(relayPort, Password, Channel);

    m_news.clear();
    serve();
    TickerRig rig;
    // Nothing goes wrong that the user would be told in a box.
    QSignalSpy failures(&rig.ticker, &Ticker::articleFailed);
    refresh(rig);
    // The posts go out from the event loop, right after the refresh.
    QTRY_COMPARE_WITH_TIMEOUT(listener.privmsgs(6, 200).size(), 6, 20000);

    // WeeChat goes; the next refresh has a new Heise headline to post.
    weechat.stop(kill);
    m_news.insert(nsHeise, QStringLiteral("neu"));
    serve();
    refresh(rig);
    QTest::qWait(500); // the posts go out from the event loop after the refresh
    QCOMPARE(rig.headlines.rowCount(), 12);
    QCOMPARE(rig.headlines.title(0), sourceInfo(nsHeise).title + QStringLiteral(" neu 1"));
    QCOMPARE(failures.count(), 0);
    QCOMPARE(listener.privmsgs(7, 1000).size(), 6);

    // WeeChat is back on its port: the next change arrives.
    QVERIFY2(weechat.start(&error), qPrintable(error));
    m_news.insert(nsSecurity, QStringLiteral("neu"));
    serve();
    refresh(rig);
    QTRY_COMPARE_WITH_TIMEOUT(listener.privmsgs(7, 200).size(), 7, 20000);
    const QStringList lines = listener.privmsgs(7, 0);
    QVERIFY2(lines.last().endsWith(QStringLiteral(" PRIVMSG #news :KivoVorlix: %1 neu 1 www.example.invalid/%2/1.html")
                                       .arg(sourceInfo(nsSecurity).title, sourceInfo(nsSecurity).subscriptionKey)),
             qPrintable(lines.last()));
    // Neither the lost post nor anything else came late.
    QTest::qWait(500);
    QCOMPARE(listener.privmsgs(8, 1000).size(), 7);
    QCOMPARE(failures.count(), 0);
    rig.ticker.stop();
}

void TestRelayGone::silentRelayCostsTheWindowNothing()
{
    // A peer that accepts the connection and never says a word.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> accepted;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *peer = silent.nextPendingConnection())
            accepted << peer;
    });
    writeSettings(silent.serverPort(), QStringLiteral("geheim"), QStringLiteral("#news"));
    m_news.clear();
    serve();
    auto rig = std::make_unique<TickerRig>();
    refresh(*rig); // six changed top headlines: one batch for IRC, right after

    // While the post waits for an answer that never comes, the program's
    // event loop goes on: a 10 ms timer keeps ticking.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    QTest::qWait(1000);
    ticker.stop();
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, 10000);
    // Ending the program in the middle of the post does not wait for the peer.
    QSignalSpy batches(rig->ticker.findChild<IrcPostingThread *>(QStringLiteral("ircPosting")),
                       &IrcPostingThread::batchDone);
    QVERIFY(batches.isValid());
    QCOMPARE(batches.count(), 0);
    rig.reset();
    qDeleteAll(accepted);
}

QTEST_GUILESS_MAIN(TestRelayGone)
#include "tst_relaygone.moc"
