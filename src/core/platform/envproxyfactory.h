#pragma once

#include <QFuture>
#include <QNetworkProxyFactory>
#include <QUrl>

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
//
// When none of http_proxy, https_proxy, HTTP_PROXY and HTTPS_PROXY is set, the
// desktop's own proxy settings count instead (Qt's system configuration: GNOME's or
// KDE's settings or a PAC file, through libproxy). Asking the desktop may take long
// (a PAC file is fetched, WPAD asks the network), so its answer for a host is looked
// up on a worker ahead of the download (lookUpAhead) and kept for a few minutes.
class EnvProxyFactory : public QNetworkProxyFactory
{
public:
    // Whether a proxy variable is set: then the variables alone decide.
    static bool environmentSetsProxy();
    // Whether the desktop's answer for the url is known (or not needed).
    static bool knowsProxyFor(const QUrl &url);
    // Asks the desktop for the url's proxy and keeps the answer; blocks, so it is
    // called on a worker.
    static void lookUpAhead(const QUrl &url);
    // The embedded browser reads the proxy variables itself, but not the desktop's
    // settings, and only before it shows its first page. Without a variable the
    // desktop is asked for its proxy for `page` on a worker, from the start on;
    // followDesktopInBrowser() then waits for the answer (at most waitMs) and
    // makes a proxy it names the application's proxy, which the browser follows.
    static QFuture<QNetworkProxy> askDesktopForBrowser(const QUrl &page);
    static void followDesktopInBrowser(QFuture<QNetworkProxy> answer, int waitMs);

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
