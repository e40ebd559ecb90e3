#pragma once

#include "feeds/feedreader.h"

#include <QStringList>

// What a feed yields as "title | link", a line per item, in feed order.
inline QStringList itemLines(const kivo::FeedItems &feed)
{
    QStringList out;
    for (const kivo::Headline &item : feed.items)
        out << item.title + QStringLiteral(" | ") + item.link;
    return out;
}
