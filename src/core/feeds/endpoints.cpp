/*
 * Builds the addresses the ticker uses from an ini document, starting from the defaults in the
 * struct. Hosts are taken first, then a whole address per news source, which is kept only if it
 * passes a check. Later lookups prefer that kept address and otherwise join the source's host with
 * its catalogue path.
 */
#include "endpoints.h"

#include "feeds/headline.h"
#include "platform/inifile.h"

#include <QtDebug>

namespace kivo {

FeedEndpoints FeedEndpoints::fromIni(const IniDocument &ini)
{
    FeedEndpoints e;
    // The current value doubles as the fallback, so a missing key keeps the default; a blank entry
    // is skipped and keeps it too.
    auto read = [&ini](const QString &key, QString &value) {
        const QString text = trimControl(ini.readString(Section, key, value));
        if (!text.isEmpty())
            value = text;
    };
    read(QStringLiteral("HeiseHost"), e.HeiseHost);
    read(QStringLiteral("GolemHost"), e.GolemHost);
    read(QStringLiteral("PcweltHost"), e.PcweltHost);
    read(QStringLiteral("CbaseHost"), e.CbaseHost);
    read(QStringLiteral("ProductHomePage"), e.ProductHomePage);
    for (NewsSource source : allNewsSources()) {
        const QString key = sourceInfo(source).subscriptionKey;
        const QString text = trimControl(ini.readString(FeedsSection, key, QString()));
        if (text.isEmpty())
            continue;
        // An entry without a scheme, such as "rss.golem.de/x", has an empty scheme here and is
        // refused, unlike a host in HOSTS.
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            e.feedAddress[source] = url;
            continue;
        }
        // The address named here is built from the hosts, so they must be read before this loop.
        qWarning().noquote() << QStringLiteral("setup.ini, [%1] %2=%3: keine http- oder https-Adresse, "
                                               "der Feed wird von %4 geladen.")
                                    .arg(FeedsSection, key, text, e.defaultFeedUrl(source).toString());
    }
    return e;
}

QString FeedEndpoints::host(FeedHost which) const
{
    switch (which) {
    case FeedHost::Heise:
        return HeiseHost;
    case FeedHost::Golem:
        return GolemHost;
    case FeedHost::Pcwelt:
        return PcweltHost;
    case FeedHost::Cbase:
        return CbaseHost;
    }
    return HeiseHost;
}

QUrl FeedEndpoints::feedUrl(NewsSource source) const
{
    if (!feedAddress[source].isEmpty())
        return feedAddress[source];
    return defaultFeedUrl(source);
}

QUrl FeedEndpoints::defaultFeedUrl(NewsSource source) const
{
    const NewsSourceInfo &info = sourceInfo(source);
    QString base = host(info.host);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(addressForLink(base + info.path));
}

} // namespace kivo
