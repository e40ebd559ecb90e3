#pragma once

#include <QNetworkProxyFactory>

namespace kivo {

// Proxy selection from the usual environment variables, read anew for every query:
// http_proxy serves http URLs, https_proxy serves https URLs (no fallback to http_proxy),
// no_proxy lists hosts that are reached directly. The upper-case forms count when the
// lower-case variable is unset or empty. A proxy value may be "host:port",
// "http://host:port" or "http://user:password@host:port"; "socks5://" selects a SOCKS5
// proxy, other schemes are ignored. Without a port, 80 is used for http proxies and 1080
// for SOCKS5.
//
// no_proxy: comma-separated; "*" alone means no proxy for any host; an entry matches the
// host itself and every sub-domain ("example.com" and ".example.com" both match
// "example.com" and "a.example.com"); "entry:port" only matches that port; IP addresses
// match exactly, "10.0.0.0/8" matches addresses in that subnet.
class EnvProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query = QNetworkProxyQuery()) override;

    // The proxy for one URL under the current environment; NoProxy when none applies.
    static QNetworkProxy proxyForUrl(const QUrl &url);

    // True when `host` (with `port`) is exempted by the no_proxy list `noProxy`.
    static bool isExempt(const QString &noProxy, const QString &host, int port);

    // Parses one proxy value ("host:port", "http://user:pass@host:port", ...);
    // NoProxy when the value is empty or unusable.
    static QNetworkProxy parseProxy(const QString &value);
};

} // namespace kivo
