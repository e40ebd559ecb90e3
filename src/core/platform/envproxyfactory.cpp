#include "envproxyfactory.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkProxyQuery>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QThread>

namespace kivo {

namespace {

// The lower-case variable wins; the upper-case one counts when the lower-case one is
// unset or empty.
QString envValue(const char *lower, const char *upper)
{
    const QString value = qEnvironmentVariable(lower).trimmed();
    if (!value.isEmpty())
        return value;
    return qEnvironmentVariable(upper).trimmed();
}

// The desktop's answers by scheme, host and port, each for a few minutes:
// its settings may change while the ticker runs.
class DesktopAnswers
{
public:
    static constexpr qint64 LifeMs = 5 * 60 * 1000;

    static QString key(const QUrl &url)
    {
        return url.scheme().toLower() + QLatin1Char('|') + url.host().toLower() + QLatin1Char('|')
               + QString::number(url.port());
    }
    bool find(const QUrl &url, QList<QNetworkProxy> *proxies)
    {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_answers.constFind(key(url));
        if (it == m_answers.constEnd() || it->expires.hasExpired())
            return false;
        if (proxies)
            *proxies = it->proxies;
        return true;
    }
    QList<QNetworkProxy> ask(const QUrl &url)
    {
        QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
        if (proxies.isEmpty())
            proxies.append(QNetworkProxy(QNetworkProxy::NoProxy));
        const QMutexLocker lock(&m_mutex);
        m_answers.insert(key(url), {proxies, QDeadlineTimer(LifeMs)});
        return proxies;
    }

private:
    struct Answer
    {
        QList<QNetworkProxy> proxies;
        QDeadlineTimer expires;
    };
    QMutex m_mutex;
    QHash<QString, Answer> m_answers;
};

DesktopAnswers &desktopAnswers()
{
    static DesktopAnswers answers;
    return answers;
}

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

QString normalizedHost(QString host)
{
    host = host.trimmed().toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

// Splits a no_proxy entry into host part and port (-1 when none). False when unusable.
bool splitEntry(const QString &entry, QString *host, int *port)
{
    *port = -1;
    QString portText;
    if (entry.startsWith(QLatin1Char('['))) {
        const int close = entry.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        *host = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (entry.count(QLatin1Char(':')) == 1) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        *host = entry.left(colon);
        portText = entry.mid(colon + 1);
    } else {
        // No port, or a bare IPv6 address.
        *host = entry;
    }
    if (!portText.isNull()) {
        bool ok = false;
        *port = portText.toInt(&ok);
        if (!ok || *port < 0 || *port > 65535)
            return false;
    }
    return true;
}

} // namespace

bool EnvProxyFactory::environmentSetsProxy()
{
    return !envValue("http_proxy", "HTTP_PROXY").isEmpty() || !envValue("https_proxy", "HTTPS_PROXY").isEmpty();
}

bool EnvProxyFactory::knowsProxyFor(const QUrl &url)
{
    return environmentSetsProxy() || desktopAnswers().find(url, nullptr);
}

void EnvProxyFactory::lookUpAhead(const QUrl &url)
{
    if (!environmentSetsProxy())
        desktopAnswers().ask(url);
}

QFuture<QNetworkProxy> EnvProxyFactory::askDesktopForBrowser(const QUrl &page)
{
    if (environmentSetsProxy() || !page.isValid())
        return QFuture<QNetworkProxy>();
    return QtConcurrent::run([page] { return desktopAnswers().ask(page).value(0); });
}

void EnvProxyFactory::followDesktopInBrowser(QFuture<QNetworkProxy> answer, int waitMs)
{
    if (!answer.isValid())
        return;
    const QDeadlineTimer deadline(waitMs);
    while (!answer.isFinished() && !deadline.hasExpired())
        QThread::msleep(5);
    if (!answer.isFinished() || answer.resultCount() == 0)
        return; // a desktop that takes this long: the browser goes without
    const QNetworkProxy proxy = answer.result();
    if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
        return;
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(proxy);
}

QList<QNetworkProxy> EnvProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    QUrl url = query.url();
    if (!url.isValid() || url.host().isEmpty()) {
        url = QUrl();
        url.setScheme(query.protocolTag().toLower());
        url.setHost(query.peerHostName());
        if (query.peerPort() > 0)
            url.setPort(query.peerPort());
    }
    if (environmentSetsProxy())
        return {proxyForUrl(url)};
    // Looked up ahead for the address asked for; a redirect to another host
    // asks the desktop here.
    QList<QNetworkProxy> proxies;
    if (desktopAnswers().find(url, &proxies))
        return proxies;
    return desktopAnswers().ask(url);
}

QNetworkProxy EnvProxyFactory::proxyForUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QString proxyValue;
    if (scheme == QLatin1String("http"))
        proxyValue = envValue("http_proxy", "HTTP_PROXY");
    else if (scheme == QLatin1String("https"))
        proxyValue = envValue("https_proxy", "HTTPS_PROXY");
    if (proxyValue.isEmpty() || url.host().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);

    if (isExempt(envValue("no_proxy", "NO_PROXY"), url.host(), url.port(defaultPort(scheme))))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return parseProxy(proxyValue);
}

bool EnvProxyFactory::isExempt(const QString &noProxy, const QString &host, int port)
{
    const QString target = normalizedHost(host);
    if (target.isEmpty())
        return false;
    QHostAddress targetAddress;
    const bool targetIsAddress = targetAddress.setAddress(target);

    const QStringList entries = noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &rawEntry : entries) {
        const QString entry = rawEntry.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        if (entry == QLatin1String("*"))
            return true;

        QString entryHost;
        int entryPort = -1;
        if (!splitEntry(entry, &entryHost, &entryPort))
            continue;
        if (entryPort >= 0 && entryPort != port)
            continue;

        // Addresses and subnets only ever match addresses.
        if (entryHost.contains(QLatin1Char('/'))) {
            const auto subnet = QHostAddress::parseSubnet(entryHost);
            if (targetIsAddress && subnet.second >= 0 && targetAddress.isInSubnet(subnet))
                return true;
            continue;
        }
        QHostAddress entryAddress;
        if (entryAddress.setAddress(entryHost)) {
            if (targetIsAddress && entryAddress.isEqual(targetAddress))
                return true;
            continue;
        }
        if (targetIsAddress)
            continue;

        if (entryHost.startsWith(QLatin1String("*.")))
            entryHost.remove(0, 1);
        while (entryHost.startsWith(QLatin1Char('.')))
            entryHost.remove(0, 1);
        entryHost = normalizedHost(entryHost);
        if (entryHost.isEmpty())
            continue;
        if (target == entryHost || target.endsWith(QLatin1Char('.') + entryHost))
            return true;
    }
    return false;
}

QNetworkProxy EnvProxyFactory::parseProxy(const QString &value)
{
    QString text = value.trimmed();
    if (text.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));

    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);

    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type;
    int port;
    if (scheme == QLatin1String("http")) {
        type = QNetworkProxy::HttpProxy;
        port = 80;
    } else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) {
        type = QNetworkProxy::Socks5Proxy;
        port = 1080;
    } else {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    return QNetworkProxy(type, url.host(), quint16(url.port(port)), url.userName(), url.password());
}

} // namespace kivo
