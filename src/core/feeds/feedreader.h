#pragma once

#include "feeds/headline.h"
#include "feeds/newssource.h"

#include <QList>

namespace kivo {

class XmlDocument;

// What one feed document yields: the cut headlines from the source's first
// item index on, in feed order. items.first() is the top headline, also when
// its title or link is empty.
struct FeedItems
{
    bool ok = false;
    QString errorText;
    QList<Headline> items;
};

FeedItems readFeed(const XmlDocument &document, FeedDialect dialect, int firstItemIndex);
// Parses the bytes first; a document that cannot be read gives ok = false.
FeedItems readFeedBytes(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex);

} // namespace kivo
