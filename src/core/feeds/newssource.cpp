/*
 * Keeps the fixed data of the six news sources in one table and finds a row by enum value or by
 * archive letter. Both arrays are built on first use and then live as long as the program, so the
 * references handed out stay valid and can be read on worker threads, as readSource() does.
 * Looking up by enum value is a plain index into the table, without a check, so the order of the
 * rows is part of the contract.
 */
#include "newssource.h"

namespace kivo {

namespace {
const std::array<NewsSourceInfo, NewsSourceCount> &catalogue()
{
    // Row n must describe the NewsSource whose value is n: nsGolem is 3, so Golem stands fourth.
    // If NewsSourceCount grows and no row is added, this still compiles and the last entry has
    // empty strings.
    static const std::array<NewsSourceInfo, NewsSourceCount> table = {{
        {nsHeise, QStringLiteral("Heise newsticker"), QStringLiteral("bHeise"),
         QStringLiteral("Heise Newsticker abonnieren"), QStringLiteral("iHeise"), QStringLiteral("heise"),
         QStringLiteral("pcHeise"), QStringLiteral("colorheise"), FeedHost::Heise,
         QStringLiteral("/newsticker/heise.rdf"), FeedDialect::Rdf, 1, QLatin1Char('n')},
        {nsSecurity, QStringLiteral("Heise Security"), QStringLiteral("bsec"),
         QStringLiteral("Heise Security Newsticker abonnieren"), QStringLiteral("iSec"), QStringLiteral("security"),
         QStringLiteral("pcSec"), QStringLiteral("colorsec"), FeedHost::Heise,
         QStringLiteral("/security/news/news.rdf"), FeedDialect::Rdf, 1, QLatin1Char('s')},
        {nsMobil, QStringLiteral("Heise Mobil"), QStringLiteral("bMobil"),
         QStringLiteral("Heise Mobil Newsticker abonnieren"), QStringLiteral("iMobil"), QStringLiteral("mobil"),
         QStringLiteral("pcMobil"), QStringLiteral("colormobil"), FeedHost::Heise,
         QStringLiteral("/mobil/newsticker/heise.rdf"), FeedDialect::Rdf, 1, QLatin1Char('m')},
        {nsGolem, QStringLiteral("Golem"), QStringLiteral("bGolem"), QStringLiteral("Golem Newsticker abonnieren"),
         QStringLiteral("iGolem"), QStringLiteral("golem"), QStringLiteral("pcGolem"), QStringLiteral("colorgolem"),
         FeedHost::Golem, QStringLiteral("/golem_backend.rdf"), FeedDialect::Rdf, 2, QLatin1Char('g')},
        {nsPcwelt, QStringLiteral("PCWelt"), QStringLiteral("bPcwelt"), QStringLiteral("PCWelt Newsticker abonnieren"),
         QStringLiteral("iPcWelt"), QStringLiteral("pcwelt"), QStringLiteral("pcWelt"), QStringLiteral("colorpcwelt"),
         FeedHost::Pcwelt, QStringLiteral("/news/rss/news.xml"), FeedDialect::Rss, 2, QLatin1Char('p')},
        {nsCbase, QStringLiteral("Computerbase"), QStringLiteral("bCbase"),
         QStringLiteral("Computerbase Newsticker abonieren"), QStringLiteral("iCbase"), QStringLiteral("cbase"),
         QStringLiteral("pcBase"), QStringLiteral("colorcbase"), FeedHost::Cbase, QStringLiteral("/rss/news.xml"),
         FeedDialect::Rss, 2, QLatin1Char('c')},
    }};
    return table;
}
} // namespace

const std::array<NewsSource, NewsSourceCount> &allNewsSources()
{
    static const std::array<NewsSource, NewsSourceCount> order = {nsHeise, nsSecurity, nsMobil,
                                                                  nsGolem, nsPcwelt,   nsCbase};
    return order;
}

const NewsSourceInfo &sourceInfo(NewsSource source)
{
    return catalogue()[size_t(source)];
}

// Letters are compared exactly, so 'n' finds nsHeise and 'N' finds nothing. They must differ
// between rows, since the first match wins. source may be null for a mere check; on false it keeps
// its old value.
bool sourceForTypeLetter(QChar letter, NewsSource *source)
{
    for (const NewsSourceInfo &info : catalogue()) {
        if (info.typeLetter == letter) {
            if (source)
                *source = info.source;
            return true;
        }
    }
    return false;
}

} // namespace kivo
