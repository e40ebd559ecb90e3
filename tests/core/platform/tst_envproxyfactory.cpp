// Proxies from the environment (http_proxy, https_proxy, no_proxy and their
// upper-case names), as the downloads and the embedded browser use them.

#include "platform/envproxyfactory.h"
#include "fetchrig.h"

#include <QNetworkProxyQuery>
#include <QtTest>

using kivo::EnvProxyFactory;
using kivo::HttpFetcher;
using namespace fetchrig;

class TestEnvProxyFactory : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_environment.clear();
        m_server.clearRoutes();
        m_server.clearLog();
    }
    void cleanup() { m_environment.restore(); }

    void proxyFromEnvironment_data();
    void proxyFromEnvironment();
    void fetchThroughEnvironmentProxy();

private:
    TestHttpServer m_server;
    ProxyEnvironment m_environment;
};

void TestEnvProxyFactory::proxyFromEnvironment_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxyHost"); // empty: no proxy
    QTest::addColumn<int>("proxyPort");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    const QString heise = QStringLiteral("http://www.heise.de/newsticker/heise.rdf");
    const QString heiseTls = QStringLiteral("https://www.heise.de/newsticker/heise.rdf");
    const QString none;
    auto env = [](std::initializer_list<const char *> items) {
        QStringList list;
        for (const char *item : items)
            list << QString::fromUtf8(item);
        return list;
    };

    QTest::newRow("nothing set") << QStringList() << heise << none << 0 << none << none;
    QTest::newRow("http with scheme") << env({"http_proxy=http://proxy.lan:3128"}) << heise
                                      << QStringLiteral("proxy.lan") << 3128 << none << none;
    QTest::newRow("http without scheme") << env({"http_proxy=proxy.lan:8080"}) << heise << QStringLiteral("proxy.lan")
                                         << 8080 << none << none;
    QTest::newRow("http trailing slash") << env({"http_proxy=http://10.1.2.3:3128/"}) << heise
                                         << QStringLiteral("10.1.2.3") << 3128 << none << none;
    QTest::newRow("http default port") << env({"http_proxy=http://proxy.lan"}) << heise << QStringLiteral("proxy.lan")
                                       << 80 << none << none;
    QTest::newRow("credentials") << env({"http_proxy=http://kivo:ge%40heim@proxy.lan:3128"}) << heise
                                 << QStringLiteral("proxy.lan") << 3128 << QStringLiteral("kivo")
                                 << QStringLiteral("ge@heim");
    QTest::newRow("http proxy not for https")
        << env({"http_proxy=proxy.lan:3128"}) << heiseTls << none << 0 << none << none;
    QTest::newRow("https proxy") << env({"http_proxy=plain.lan:1", "https_proxy=http://secure.lan:3129"}) << heiseTls
                                 << QStringLiteral("secure.lan") << 3129 << none << none;
    QTest::newRow("https proxy not for http")
        << env({"https_proxy=secure.lan:3129"}) << heise << none << 0 << none << none;
    QTest::newRow("upper case") << env({"HTTP_PROXY=upper.lan:3128"}) << heise << QStringLiteral("upper.lan") << 3128
                                << none << none;
    QTest::newRow("upper case https") << env({"HTTPS_PROXY=upper.lan:443"}) << heiseTls << QStringLiteral("upper.lan")
                                      << 443 << none << none;
    QTest::newRow("lower case wins") << env({"HTTP_PROXY=upper.lan:1", "http_proxy=lower.lan:2"}) << heise
                                     << QStringLiteral("lower.lan") << 2 << none << none;
    QTest::newRow("unusable value") << env({"http_proxy=http://"}) << heise << none << 0 << none << none;

    const char *proxy = "http_proxy=proxy.lan:3128";
    const QString proxyHost = QStringLiteral("proxy.lan");
    QTest::newRow("no_proxy star") << env({proxy, "no_proxy=*"}) << heise << none << 0 << none << none;
    QTest::newRow("no_proxy exact") << env({proxy, "no_proxy=www.heise.de"}) << heise << none << 0 << none << none;
    QTest::newRow("no_proxy domain") << env({proxy, "no_proxy=heise.de"}) << heise << none << 0 << none << none;
    QTest::newRow("no_proxy dot domain") << env({proxy, "no_proxy=.heise.de"}) << heise << none << 0 << none << none;
    QTest::newRow("no_proxy dot domain, bare host")
        << env({proxy, "no_proxy=.heise.de"}) << QStringLiteral("http://heise.de/") << none << 0 << none << none;
    QTest::newRow("no_proxy not a suffix")
        << env({proxy, "no_proxy=eise.de"}) << heise << proxyHost << 3128 << none << none;
    QTest::newRow("no_proxy other domain")
        << env({proxy, "no_proxy=golem.de,spiegel.de"}) << heise << proxyHost << 3128 << none << none;
    QTest::newRow("no_proxy list with blanks")
        << env({proxy, "no_proxy= golem.de , ,heise.de ,"}) << heise << none << 0 << none << none;
    QTest::newRow("no_proxy case") << env({proxy, "no_proxy=HEISE.DE"}) << heise << none << 0 << none << none;
    QTest::newRow("no_proxy port match") << env({proxy, "no_proxy=www.heise.de:8080"})
                                         << QStringLiteral("http://www.heise.de:8080/x") << none << 0 << none << none;
    QTest::newRow("no_proxy port default")
        << env({proxy, "no_proxy=www.heise.de:80"}) << heise << none << 0 << none << none;
    QTest::newRow("no_proxy port mismatch")
        << env({proxy, "no_proxy=www.heise.de:8080"}) << heise << proxyHost << 3128 << none << none;
    QTest::newRow("no_proxy ip exact") << env({proxy, "no_proxy=10.0.0.1"}) << QStringLiteral("http://10.0.0.1/feed")
                                       << none << 0 << none << none;
    QTest::newRow("no_proxy ip not by suffix")
        << env({proxy, "no_proxy=0.0.1"}) << QStringLiteral("http://10.0.0.1/feed") << proxyHost << 3128 << none
        << none;
    QTest::newRow("no_proxy ip differs") << env({proxy, "no_proxy=10.0.0.1"}) << QStringLiteral("http://10.0.0.10/feed")
                                         << proxyHost << 3128 << none << none;
    QTest::newRow("no_proxy ipv6") << env({proxy, "no_proxy=::1"}) << QStringLiteral("http://[::1]:8080/") << none << 0
                                   << none << none;
    QTest::newRow("no_proxy subnet") << env({proxy, "no_proxy=192.168.0.0/16"}) << QStringLiteral("http://192.168.4.5/")
                                     << none << 0 << none << none;
    QTest::newRow("upper NO_PROXY") << env({proxy, "NO_PROXY=heise.de"}) << heise << none << 0 << none << none;
    QTest::newRow("lower no_proxy wins") << env({proxy, "no_proxy=golem.de", "NO_PROXY=heise.de"}) << heise << proxyHost
                                         << 3128 << none << none;
    QTest::newRow("no_proxy for https") << env({"https_proxy=secure.lan:3129", "no_proxy=heise.de"}) << heiseTls << none
                                        << 0 << none << none;
}

void TestEnvProxyFactory::proxyFromEnvironment()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, url);
    QFETCH(QString, proxyHost);
    QFETCH(int, proxyPort);
    QFETCH(QString, user);
    QFETCH(QString, password);

    for (const QString &setting : std::as_const(environment)) {
        const int eq = setting.indexOf(QLatin1Char('='));
        qputenv(setting.left(eq).toLatin1().constData(), setting.mid(eq + 1).toUtf8());
    }

    EnvProxyFactory factory;
    const QList<QNetworkProxy> proxies = factory.queryProxy(QNetworkProxyQuery(QUrl(url)));
    QCOMPARE(proxies.size(), 1);
    const QNetworkProxy &proxy = proxies.first();
    if (proxyHost.isEmpty()) {
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
        return;
    }
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), proxyHost);
    QCOMPARE(int(proxy.port()), proxyPort);
    QCOMPARE(proxy.user(), user);
    QCOMPARE(proxy.password(), password);
}

void TestEnvProxyFactory::fetchThroughEnvironmentProxy()
{
    const QString path = QStringLiteral("/newsticker/heise.rdf");
    const QByteArray heiseBody = feedXml("heise online");
    m_server.setRoute(QStringLiteral("www.heise.de"), path, makeResponse(200, heiseBody));
    m_server.setRoute(QStringLiteral("www.golem.de"), path, makeResponse(200, feedXml("Golem")));

    HttpFetcher fetcher; // the environment is read per request, so setting it afterwards counts
    qputenv("http_proxy", "http://" + m_server.hostPort().toLatin1());

    Outcome outcome;
    const QUrl url(QStringLiteral("http://www.heise.de/newsticker/heise.rdf"));
    fetchInto(fetcher, url, nullptr, &outcome);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, WaitMs);

    QVERIFY2(outcome.result.ok, qPrintable(outcome.result.errorText));
    QCOMPARE(outcome.result.body, heiseBody);
    QCOMPARE(outcome.result.finalUrl, url);
    QVERIFY2(m_server.requestLines().contains("GET http://www.heise.de/newsticker/heise.rdf HTTP/1.1"),
             m_server.requestLines().join('\n').constData());
}

QTEST_GUILESS_MAIN(TestEnvProxyFactory)
#include "tst_envproxyfactory.moc"
