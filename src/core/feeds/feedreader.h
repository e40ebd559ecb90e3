#pragma once

#include "feeds/headline.h"
#include "feeds/newssource.h"

#include <QList>
#include <QUrl>

namespace kivo {

// What one feed document yields: its items in feed order. items.first() is
// the top headline, also when its title or link is empty.
struct FeedItems
{
    bool ok = false;
    FeedDialect dialect = FeedDialect::Rdf; // how it was read (when ok)
    QString errorText;
    QList<Headline> items;
};

// Reads a feed in one pass over its bytes. Its root element says how: an
// "rdf:RDF" root is read as RDF, an "rss" root as RSS, a "feed" root in the
// namespace of Atom 1.0 or 0.3 as Atom; any other root in the `dialect` given
// (the catalogue's dialect of the source).
//   - RSS: every "item" element is an item; RDF: every "item" element below
//     the root. An item's title is the text of its first "title" child, its
//     link that of its first "link" child, wherever they stand among its
//     other children. An RSS item without a link takes its permanent guid.
//     An item without a title or a link has them cut out of its whole text.
//     The channel and its image are never items.
//   - Atom: every entry is an item. Its title is the text of its first
//     `title`: of type "html" (Atom 0.3: mode "escaped") as a browser would
//     show it, of type "xhtml" the text of the div inside; its link the
//     `href` of its first `link` with rel="alternate", or else of its first
//     `link` without rel.
// Titles and links are cut and trimmed alike in every format (cutTitle,
// cutLink, boundTitle). A relative link is resolved against the xml:base in
// force at it, and last against `address`, where the feed came from.
//
// The encoding is the one the document names (byte order mark, XML
// declaration), else the charset of `contentType` (the answer's Content-Type),
// else UTF-8. Blanks before the XML declaration are dropped, and HTML's named
// entities stand for their characters. A document with entities declared in
// its DTD, nested deeper than 256 elements, or not well-formed is refused with
// a German reason; one that is not well-formed because of stray control bytes,
// broken characters, an entity only HTML knows or a bare "&" is mended and
// read once more. External entities are never resolved.
FeedItems readFeedBytes(const QByteArray &bytes, FeedDialect dialect, const QUrl &address = QUrl(),
                        const QByteArray &contentType = QByteArray());

} // namespace kivo
