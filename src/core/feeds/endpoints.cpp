#include "endpoints.h"

#include "feeds/headline.h"
#include "platform/inifile.h"

namespace kivo {

FeedEndpoints FeedEndpoints::fromIni(const IniDocument &ini)
{
    FeedEndpoints e;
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
    return e;
}

QString FeedEndpoints::host(FeedHost which) const
{
    switch (which) {
    case FeedHost::Heise: return HeiseHost;
    case FeedHost::Golem: return GolemHost;
    case FeedHost::Pcwelt: return PcweltHost;
    case FeedHost::Cbase: return CbaseHost;
    }
    return HeiseHost;
}

QUrl FeedEndpoints::feedUrl(NewsSource source) const
{
    const NewsSourceInfo &info = sourceInfo(source);
    QString base = host(info.host);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(addressForLink(base + info.path));
}

} // namespace kivo
