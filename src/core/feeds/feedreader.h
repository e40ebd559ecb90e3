#pragma once

#include "feeds/headline.h"
#include "feeds/newssource.h"

#include <QList>
#include <QUrl>

namespace kivo {

// What one feed document yields: the cut headlines from the source's first
// item index on, in feed order. items.first() is the top headline, also when
// its title or link is empty.
struct FeedItems
{
    bool ok = false;
    FeedDialect dialect = FeedDialect::Rdf;  // how it was read (when ok)
    QString errorText;
    QList<Headline> items;
};

// Reads a feed in one pass over its bytes. Its root element says how: an
// "rdf:RDF" root is read as RDF, an "rss" root as RSS, a "feed" root in the
// Atom namespace as Atom; any other root in the `dialect` given (the
// catalogue's dialect of the source).
//   - RDF: every child of the root element is an item, counted from 0: its
//     elements, its text, its comments and processing instructions (text
//     made of blanks only does not count). Title and link are cut out of the
//     item's whole text (for an element the text of all its descendants).
//   - RSS: the n-th `title` and the n-th `link` element of the whole
//     document, in document order, form item n; there are as many items as
//     links.
//   - Atom: entry n is item n. Its title is the text of its first `title`:
//     of type "html" as a browser would show it, of type "xhtml" the text
//     of the div inside; its link the `href` of its first `link` with
//     rel="alternate", or else of its first `link` without rel.
// Items before firstItemIndex (the channel, its image) are skipped. Titles
// and links are cut and trimmed alike in every dialect (cutTitle, cutLink,
// boundTitle). A document with entities declared in its DTD, nested deeper
// than 256 elements, or not well-formed is refused with a German reason; one
// that is not well-formed because of stray control bytes or broken
// characters is mended and read once more. External entities are never resolved.
// An Atom link with a relative address is resolved against the xml:base of
// its element, entry and feed, and last against `address`, where the feed
// came from.
FeedItems readFeedBytes(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex,
                        const QUrl &address = QUrl());

} // namespace kivo
