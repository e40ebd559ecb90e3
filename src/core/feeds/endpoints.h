#pragma once

#include "feeds/newssource.h"

#include <QString>
#include <QUrl>

#include <array>

namespace kivo {

class IniDocument;

// The addresses the ticker talks to. They live in section HOSTS of setup.ini
// beside the user's settings; the program reads them and never rewrites them.
// A host may carry a port ("127.0.0.1:8080") and may name its scheme
// ("https://www.heise.de"); without one, http is used.
//
// Section FEEDS may give a source a whole feed address of its own, under the
// source's subscription key ("golem=https://rss.golem.de/rss.php?feed=ATOM1.0").
// Only http and https addresses with a host are taken; any other is ignored
// with a warning, and the source keeps the address built from its host.
struct FeedEndpoints
{
    static inline const QString Section = QStringLiteral("HOSTS");
    static inline const QString FeedsSection = QStringLiteral("FEEDS");

    QString HeiseHost = QStringLiteral("www.heise.de");
    QString GolemHost = QStringLiteral("www.golem.de");
    QString PcweltHost = QStringLiteral("www.pcwelt.de");
    QString CbaseHost = QStringLiteral("www.computerbase.de");
    QString ProductHomePage = QStringLiteral("http://www.kivoedv.de/KivoVorlix");
    // From section FEEDS, by catalogue position; an empty one is not given.
    std::array<QUrl, NewsSourceCount> feedAddress;

    static FeedEndpoints fromIni(const IniDocument &ini);

    QString host(FeedHost which) const;
    // The source's own address from section FEEDS, else its host and path.
    QUrl feedUrl(NewsSource source) const;
    // The address built from the source's host and the catalogue's path.
    QUrl defaultFeedUrl(NewsSource source) const;
};

} // namespace kivo
