// The desktop's own proxy settings, as GNOME keeps them, when no proxy
// variable is set; a variable wins over them. The settings are GNOME's real
// ones (GSettings, here with its key-file store in a folder of the test's),
// read through libproxy as on a user's desktop.

#include "platform/envproxyfactory.h"
#include "fetchrig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using kivo::EnvProxyFactory;
using kivo::HttpFetcher;
using namespace fetchrig;

class TestDesktopProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { m_environment.clear(); }
    void cleanup() { m_environment.restore(); }

    void desktopProxyWithoutVariables();
    void variableWinsOverTheDesktop();

private:
    // Downloads the feed; the proxy that answered has the request in its log.
    void fetchFeed();

    QTemporaryDir m_config;
    TestHttpServer m_desktopProxy;
    TestHttpServer m_variableProxy;
    ProxyEnvironment m_environment;
    const QUrl m_feed{QStringLiteral("http://www.heise.de/newsticker/heise.rdf")};
};

void TestDesktopProxy::initTestCase()
{
    if (!QFile::exists(QStringLiteral("/usr/share/glib-2.0/schemas/org.gnome.system.proxy.gschema.xml")))
        QSKIP("GNOME's proxy settings are not installed (gsettings-desktop-schemas)");
    QVERIFY(m_config.isValid());
    // The store GSettings reads without dconf: keys under their paths.
    QVERIFY(QDir().mkpath(m_config.filePath(QStringLiteral("glib-2.0/settings"))));
    QFile store(m_config.filePath(QStringLiteral("glib-2.0/settings/keyfile")));
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write("[system/proxy]\nmode='manual'\n\n[system/proxy/http]\nhost='127.0.0.1'\nport="
                + QByteArray::number(m_desktopProxy.port()) + "\n");
    store.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qputenv("GSETTINGS_BACKEND", "keyfile");
    // libproxy asks GNOME's settings in a GNOME session.
    qputenv("DESKTOP_SESSION", "gnome");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    for (TestHttpServer *proxy : {&m_desktopProxy, &m_variableProxy})
        proxy->setRoute(QStringLiteral("www.heise.de"), m_feed.path(), makeResponse(200, feedXml("heise online")));
}

void TestDesktopProxy::fetchFeed()
{
    m_desktopProxy.clearLog();
    m_variableProxy.clearLog();
    HttpFetcher fetcher;
    Outcome outcome;
    fetchInto(fetcher, m_feed, nullptr, &outcome);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, WaitMs);
    QVERIFY2(outcome.result.ok, qPrintable(outcome.result.errorText));
    QCOMPARE(outcome.result.body, feedXml("heise online"));
}

void TestDesktopProxy::desktopProxyWithoutVariables()
{
    fetchFeed();
    QVERIFY2(m_desktopProxy.requestLines().contains("GET http://www.heise.de/newsticker/heise.rdf HTTP/1.1"),
             m_desktopProxy.requestLines().join('\n').constData());
    QVERIFY(m_variableProxy.requestLines().isEmpty());
}

void TestDesktopProxy::variableWinsOverTheDesktop()
{
    qputenv("http_proxy", "http://" + m_variableProxy.hostPort().toLatin1());
    fetchFeed();
    QVERIFY2(m_variableProxy.requestLines().contains("GET http://www.heise.de/newsticker/heise.rdf HTTP/1.1"),
             m_variableProxy.requestLines().join('\n').constData());
    QVERIFY(m_desktopProxy.requestLines().isEmpty());
}

QTEST_GUILESS_MAIN(TestDesktopProxy)
#include "tst_desktopproxy.moc"
