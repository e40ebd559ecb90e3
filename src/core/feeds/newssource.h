#pragma once

#include <QChar>
#include <QString>

#include <array>

namespace kivo {

// The six sources, in catalogue order: a refresh loads them in this order,
// and the per-source state is indexed by it.
enum NewsSource { nsHeise, nsSecurity, nsMobil, nsGolem, nsPcwelt, nsCbase };
constexpr int NewsSourceCount = 6;

// How a feed is read. The catalogue names the dialect its publisher's feed
// has; a feed whose root element names its own format is read by that.
enum class FeedDialect { Rdf, Rss, Atom };
enum class FeedHost { Heise, Golem, Pcwelt, Cbase };

struct NewsSourceInfo
{
    NewsSource source;
    QString title; // the publisher's feed, as the user knows it
    QString subscribeButton; // control names of the setup panel
    QString subscribeHint;
    QString indicator;
    QString subscriptionKey; // keys of section SETUP
    QString colourPanel;
    QString colourKey;
    FeedHost host;
    QString path; // below the host, beginning with "/"
    FeedDialect dialect;
    // How many children of its publisher's feed come before the first item
    // (the channel, for Golem, PCWelt and Computerbase also the logo). The
    // reader takes items by their own elements and needs no count; it stays
    // for what is made in the shape of these feeds.
    int firstItemIndex;
    QChar typeLetter; // archive column TYP
};

const std::array<NewsSource, NewsSourceCount> &allNewsSources();
const NewsSourceInfo &sourceInfo(NewsSource source);
// The source whose archive type letter this is; false for an unknown letter.
bool sourceForTypeLetter(QChar letter, NewsSource *source);

} // namespace kivo
