#pragma once

#include "feeds/headline.h"
#include "feeds/newssource.h"

#include <QList>

namespace kivo {

// What one feed document yields: the cut headlines from the source's first
// item index on, in feed order. items.first() is the top headline, also when
// its title or link is empty.
struct FeedItems
{
    bool ok = false;
    QString errorText;
    QList<Headline> items;
};

// Reads a feed in one pass over its bytes.
//   - RDF: every child of the root element is an item, counted from 0: its
//     elements, its text, its comments and processing instructions (text
//     made of blanks only does not count). Title and link are cut out of the
//     item's whole text (for an element the text of all its descendants).
//   - RSS: the n-th `title` and the n-th `link` element of the whole
//     document, in document order, form item n; there are as many items as
//     links.
// Items before firstItemIndex (the channel, its image) are skipped. A
// document with entities declared in its DTD, nested deeper than 256
// elements, or not well-formed is refused with a German reason; one that is
// not well-formed because of stray control bytes or broken characters is
// mended and read once more. External entities are never resolved.
FeedItems readFeedBytes(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex);

} // namespace kivo
