/*
 * Builds feed documents in memory as bytes. The two feed builders wrap a list of titles and
 * addresses in fixed channel markup and pass every item string through the same escaping; the
 * numbered list can supply their input. A separate document nests entity declarations, for readers
 * that must refuse them. Nothing here keeps state, so equal arguments give equal bytes.
 */
#pragma once

// Small feed documents in the two dialects the ticker reads, shaped like the
// publishers' feeds: an RDF root whose first children are the channel (and
// for Golem an image), and RSS whose first two title/link pairs belong to the
// channel and its image.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace fixtures {

using Item = QPair<QString, QString>; // title, full address

// Without this an address holding a=1&b=2 would break the XML; it is written as a=1&amp;b=2, and a
// parser gives back the original.
inline QByteArray escape(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The encoding changes only the declaration: item text is written as UTF-8 whatever name is
// passed.
inline QByteArray rdf(const QList<Item> &items, bool withImage = false, const QByteArray &encoding = "UTF-8")
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"" + encoding
                     + "\"?>\n"
                       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                       "xmlns=\"http://purl.org/rss/1.0/\">\n"
                       "  <channel rdf:about=\"http://example.invalid/\">\n"
                       "    <title>Kanal</title>\n    <link>http://example.invalid/</link>\n"
                       "    <description>Nachrichten</description>\n  </channel>\n";
    // The image is one more child of the root, so the first item moves from element index 1 to 2.
    if (withImage)
        out += "  <image><title>Logo</title><url>http://example.invalid/logo.gif</url>"
               "<link>http://example.invalid/</link></image>\n";
    for (const Item &item : items)
        out += "  <item>\n    <title>" + escape(item.first) + "</title>\n    <link>" + escape(item.second)
               + "</link>\n  </item>\n";
    out += "</rdf:RDF>\n";
    return out;
}

inline QByteArray rss(const QList<Item> &items)
{
    // The qualified name atom:link keeps that element out of a search for "link", so titles and
    // links pair up and items start at index 2.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                     "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
                     "  <title>Kanal</title>\n  <link>http://example.invalid/</link>\n"
                     "  <atom:link href=\"http://example.invalid/feed.xml\" rel=\"self\"/>\n"
                     "  <description>Nachrichten</description>\n"
                     "  <image><title>Logo</title><url>http://example.invalid/l.png</url>"
                     "<link>http://example.invalid/</link></image>\n";
    for (const Item &item : items)
        out += "  <item>\n    <title>" + escape(item.first) + "</title>\n    <link>" + escape(item.second)
               + "</link>\n    <description>Text zu " + escape(item.first) + "</description>\n  </item>\n";
    out += "</channel>\n</rss>\n";
    return out;
}

// n items "<prefix> 1" .. "<prefix> n" linking below the given base address.
inline QList<Item> numbered(const QString &prefix, const QString &base, int n)
{
    QList<Item> items;
    // The second arg() also searches the text put in by the first, so prefix and base must not
    // contain markers such as %1.
    for (int i = 1; i <= n; ++i)
        items.append({QStringLiteral("%1 %2").arg(prefix).arg(i), QStringLiteral("%1/%2.html").arg(base).arg(i)});
    return items;
}

inline QByteArray entityBomb()
{
    QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    doc += " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    // Each level refers ten times to the one before: lol1 gives 10 copies, lol2 100, lol9 a
    // billion, about 3 GB of text.
    for (int i = 2; i <= 9; ++i)
        doc += " <!ENTITY lol" + QByteArray::number(i) + " \""
               + QByteArray("&lol" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
    doc += "]>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><channel/>"
           "<item><title>&lol9;</title><link>http://x.invalid/1</link></item></rdf:RDF>\n";
    return doc;
}

} // namespace fixtures
