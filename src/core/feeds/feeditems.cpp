#include "feeditems.h"
#include "htmltext.h"

#include <QStringDecoder>

#include <algorithm>

namespace kivo {

namespace {
const QLatin1String AtomNamespace("http://www.w3.org/2005/Atom");
const QLatin1String Atom03Namespace("http://purl.org/atom/ns#");
const QLatin1String XmlBase("xml:base");
// The namespaces RSS 0.90, 1.0 and 2.0 were given at times.
const QLatin1String RssNamespaces[] = {
    QLatin1String("http://purl.org/rss/1.0/"),
    QLatin1String("http://my.netscape.com/rdf/simple/0.9/"),
    QLatin1String("http://backend.userland.com/rss2"),
    QLatin1String("http://backend.userland.com/rss"),
    QLatin1String("http://blogs.law.harvard.edu/tech/rss"),
};

bool isRssNamespace(QStringView uri)
{
    for (const QLatin1String &known : RssNamespaces) {
        if (uri == known)
            return true;
    }
    return false;
}

// The name without its prefix.
QStringView localName(QStringView name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

// An address written in a feed, made absolute against `base` when it is
// relative ("/news/1.html", "../eins", "//cdn.example.org/x"). An address
// with a scheme of its own, or without a web base to resolve against, stays
// as written.
QString resolved(const QString &written, const QUrl &base)
{
    const QString trimmed = trimControl(written);
    if (trimmed.isEmpty() || !base.isValid() || base.isRelative() || trimmed.contains(QLatin1String("://")))
        return written;
    const QUrl link(trimmed);
    if (!link.isValid() || !link.isRelative())
        return written;
    return base.resolved(link).toString();
}

// The text a base64 title stands for; a text that is no base64 of UTF-8
// ("test" in a title of an unknown type) is taken as it stands.
QString fromBase64(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace(' ', QByteArray())
        .replace('\n', QByteArray())
        .replace('\r', QByteArray())
        .replace('\t', QByteArray());
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || bytes.isEmpty() || bytes.size() % 4 != 0)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString result = utf8.decode(*decoded);
    return utf8.hasError() ? text : result;
}

bool startsWithWebScheme(const QString &text)
{
    const QString trimmed = trimControl(text);
    return trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}
} // namespace

FeedItemCollector::FeedItemCollector(FeedDialect dialect, const QUrl &address)
    : m_dialect(dialect)
    , m_address(address)
{
}

// "rdf:RDF" (RSS 0.90 and 1.0), "rss" (RSS 0.91 to 2.0), or "feed" in the
// namespace of Atom 1.0 or 0.3, with or without a prefix. The reader runs
// without namespace processing, so the declaration is looked up by hand. Any
// other root keeps the dialect given.
void FeedItemCollector::startRoot(QStringView name, const QXmlStreamAttributes &attributes,
                                  const QXmlStreamNamespaceDeclarations &namespaces)
{
    // A prefix for RSS's own elements ("rss:item"), where a feed gives one.
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView qualified = attribute.qualifiedName();
        if (qualified.startsWith(QLatin1String("xmlns:")) && isRssNamespace(attribute.value()))
            m_rssPrefix = qualified.mid(6).toString();
    }
    for (const QXmlStreamNamespaceDeclaration &ns : namespaces) {
        if (!ns.prefix().isEmpty() && isRssNamespace(ns.namespaceUri()))
            m_rssPrefix = ns.prefix().toString();
    }
    if (name == QLatin1String("rdf:RDF")) {
        m_dialect = FeedDialect::Rdf;
        return;
    }
    if (isRss(name, QLatin1String("rss"))) {
        m_dialect = FeedDialect::Rss;
        return;
    }
    if (localName(name) != QLatin1String("feed"))
        return;
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    const QStringView prefix = colon < 0 ? QStringView() : name.left(colon);
    const QString declaration = prefix.isEmpty() ? QStringLiteral("xmlns")
                                                 : QStringLiteral("xmlns:") + prefix.toString();
    QStringView uri = attributes.value(declaration);
    for (const QXmlStreamNamespaceDeclaration &ns : namespaces) {
        if (ns.prefix() == prefix)
            uri = ns.namespaceUri();
    }
    if (uri != AtomNamespace && uri != Atom03Namespace)
        return;
    m_dialect = FeedDialect::Atom;
    m_atom03 = uri == Atom03Namespace;
    m_atomPrefix = prefix.toString();
}

void FeedItemCollector::pushBase(const QXmlStreamAttributes &attributes, int depth)
{
    if (attributes.isEmpty() || !attributes.hasAttribute(XmlBase))
        return;
    const QUrl written(attributes.value(XmlBase).trimmed().toString());
    const QUrl around = base();
    m_bases.emplace_back(depth, around.isEmpty() ? written : around.resolved(written));
}

QUrl FeedItemCollector::base() const
{
    return m_bases.empty() ? m_address : m_bases.back().second;
}

void FeedItemCollector::startElement(QStringView name, const QXmlStreamAttributes &attributes, int depth)
{
    pushBase(attributes, depth);
    if (m_dialect == FeedDialect::Atom)
        entryStart(name, attributes, depth);
    else
        itemStart(name, attributes, depth);
}

bool FeedItemCollector::ignoresContent(int depth) const
{
    if (m_dialect == FeedDialect::Atom)
        return false;
    // RDF's items stand right below the root; nothing inside another element
    // there is one, and text outside an item is not read.
    return m_dialect == FeedDialect::Rdf && m_item.depth == 0 && depth >= 2;
}

bool FeedItemCollector::hasWholeItem(int depth) const
{
    // An item's whole text is wanted until it has both a title and a link,
    // and its guid while its link is empty.
    const OpenItem &item = m_item;
    return m_dialect != FeedDialect::Atom && item.depth > 0 && depth == item.depth && item.hasTitle && item.hasLink
           && item.titleDepth == 0 && item.linkDepth == 0 && item.guidDepth == 0
           && std::any_of(item.link.cbegin(), item.link.cend(), [](QChar c) { return c.unicode() > 0x20; });
}

void FeedItemCollector::endElement(int depth)
{
    if (m_dialect == FeedDialect::Atom)
        entryEnd(depth);
    else
        itemEnd(depth);
    if (!m_bases.empty() && m_bases.back().first == depth)
        m_bases.pop_back();
}

void FeedItemCollector::text(QStringView text)
{
    if (m_dialect == FeedDialect::Atom) {
        if (m_entry.hiddenDepth > 0)
            return;
        if (m_entry.titleDepth > 0)
            m_entry.title.append(text);
        if (m_entry.divDepth > 0)
            m_entry.divText.append(text);
        return;
    }
    if (m_item.depth == 0)
        return;
    // The whole text is wanted only by an item that lacks a title or a link.
    if (!m_item.hasTitle || !m_item.hasLink)
        m_item.whole.append(text);
    if (m_item.titleDepth > 0)
        m_item.title.append(text);
    if (m_item.linkDepth > 0)
        m_item.link.append(text);
    if (m_item.guidDepth > 0)
        m_item.guid.append(text);
}

// RSS: every "item" element is an item, wherever it stands (not inside
// another). RDF: every "item" element below the root. The channel and its
// image are never items.
void FeedItemCollector::itemStart(QStringView name, const QXmlStreamAttributes &attributes, int depth)
{
    OpenItem &item = m_item;
    if (item.depth == 0) {
        const bool placed = m_dialect == FeedDialect::Rdf ? depth == 2 : depth >= 2;
        if (placed && isRss(name, QLatin1String("item"))) {
            // The texts keep their buffers from item to item.
            item.depth = depth;
            item.titleDepth = item.linkDepth = item.guidDepth = 0;
            item.hasTitle = item.hasLink = item.hasGuid = false;
            item.title.clear();
            item.link.clear();
            item.guid.clear();
            item.whole.clear();
            item.name.resize(0);
            item.name.append(name);
        }
        return;
    }
    if (depth != item.depth + 1)
        return;
    if (isRss(name, QLatin1String("title")) && !item.hasTitle) {
        item.hasTitle = true;
        item.titleDepth = depth;
    } else if (isRss(name, QLatin1String("link")) && !item.hasLink) {
        item.hasLink = true;
        item.linkDepth = depth;
        item.linkBase = base();
    } else if (isRss(name, QLatin1String("guid")) && !item.hasGuid && m_dialect == FeedDialect::Rss
               && attributes.value(QLatin1String("isPermaLink"))
                          .trimmed()
                          .compare(QLatin1String("false"), Qt::CaseInsensitive)
                      != 0) {
        item.hasGuid = true;
        item.guidDepth = depth;
    }
}

void FeedItemCollector::itemEnd(int depth)
{
    OpenItem &item = m_item;
    if (item.depth == 0)
        return;
    if (depth == item.titleDepth)
        item.titleDepth = 0;
    else if (depth == item.linkDepth)
        item.linkDepth = 0;
    else if (depth == item.guidDepth)
        item.guidDepth = 0;
    if (depth != item.depth)
        return;
    // Its own title and link; an item without one of them is cut out of its
    // whole text, as every item used to be. A permanent guid is the item's
    // address where it has no link of its own.
    Headline headline;
    headline.title = boundTitle(cutTitle(item.hasTitle ? item.title : item.whole));
    if (item.hasLink && !trimControl(item.link).isEmpty())
        headline.link = cutLink(resolved(item.link, item.linkBase));
    else if (item.hasGuid && startsWithWebScheme(item.guid))
        headline.link = cutLink(item.guid);
    else if (!item.hasLink)
        headline.link = cutLink(item.whole);
    m_items.append(std::move(headline));
    item.depth = 0;
    item.title.clear();
    item.link.clear();
    item.guid.clear();
    item.whole.clear();
}

// An element of RSS: without a prefix, or with the one bound to RSS's namespace.
bool FeedItemCollector::isRss(QStringView name, QLatin1String local) const
{
    if (name == local)
        return true;
    return !m_rssPrefix.isEmpty() && name.size() == m_rssPrefix.size() + 1 + local.size()
           && name.startsWith(m_rssPrefix) && name[m_rssPrefix.size()] == QLatin1Char(':')
           && name.mid(m_rssPrefix.size() + 1) == local;
}

bool FeedItemCollector::isAtom(QStringView name, QLatin1String local) const
{
    if (m_atomPrefix.isEmpty())
        return name == local;
    return name.size() == m_atomPrefix.size() + 1 + local.size() && name.startsWith(m_atomPrefix)
           && name[m_atomPrefix.size()] == QLatin1Char(':') && name.mid(m_atomPrefix.size() + 1) == local;
}

// Entries are the items; the feed's own title and link are not. Of each,
// its first title and its links count, children of the entry itself (not
// those of an entry's source, say).
void FeedItemCollector::entryStart(QStringView name, const QXmlStreamAttributes &attributes, int depth)
{
    OpenEntry &entry = m_entry;
    if (depth == 2) {
        if (isAtom(name, QLatin1String("entry"))) {
            entry = OpenEntry();
            entry.open = true;
        }
        return;
    }
    if (!entry.open)
        return;
    if (depth == 3) {
        if (isAtom(name, QLatin1String("title")) && !entry.titleSeen) {
            entry.titleSeen = true;
            entry.titleDepth = depth;
            // Atom 1.0 says "text", "html" or "xhtml", or gives a media type
            // whose content is base64; Atom 0.3 gives a media type and a mode
            // ("xml", "escaped", "base64").
            const QStringView type = attributes.value(QLatin1String("type")).trimmed();
            const QStringView mode = attributes.value(QLatin1String("mode")).trimmed();
            const auto is = [](QStringView value, QLatin1String word) {
                return value.compare(word, Qt::CaseInsensitive) == 0;
            };
            const bool html = is(type, QLatin1String("html")) || is(type, QLatin1String("text/html"));
            const bool xhtml = is(type, QLatin1String("xhtml")) || is(type, QLatin1String("application/xhtml+xml"));
            if (m_atom03) {
                entry.base64 = is(mode, QLatin1String("base64"));
                const bool escaped = is(mode, QLatin1String("escaped")) || entry.base64;
                if (html && escaped)
                    entry.titleType = OpenEntry::TitleType::Html;
                else if (xhtml && !escaped)
                    entry.titleType = OpenEntry::TitleType::Xhtml;
            } else if (html) {
                entry.titleType = OpenEntry::TitleType::Html;
            } else if (xhtml) {
                entry.titleType = OpenEntry::TitleType::Xhtml;
            } else {
                const bool textual = type.isEmpty() || is(type, QLatin1String("text"))
                                     || type.startsWith(QLatin1String("text/"), Qt::CaseInsensitive)
                                     || type.endsWith(QLatin1String("/xml"), Qt::CaseInsensitive)
                                     || type.endsWith(QLatin1String("+xml"), Qt::CaseInsensitive);
                entry.base64 = !textual;
            }
        } else if (isAtom(name, QLatin1String("link"))) {
            entryLink(attributes);
        }
        return;
    }
    // What a script or a style in an xhtml title holds is never shown.
    if (entry.titleDepth > 0 && entry.hiddenDepth == 0 && entry.titleType == OpenEntry::TitleType::Xhtml
        && (localName(name) == QLatin1String("script") || localName(name) == QLatin1String("style")))
        entry.hiddenDepth = depth;
    // An xhtml title is the text of the div it wraps, where it has one.
    if (entry.titleDepth > 0 && depth == entry.titleDepth + 1 && entry.titleType == OpenEntry::TitleType::Xhtml
        && !entry.divSeen && localName(name) == QLatin1String("div")) {
        entry.divSeen = true;
        entry.divDepth = depth;
    }
}

void FeedItemCollector::entryEnd(int depth)
{
    OpenEntry &entry = m_entry;
    if (!entry.open)
        return;
    if (depth == entry.divDepth)
        entry.divDepth = 0;
    if (depth == entry.hiddenDepth)
        entry.hiddenDepth = 0;
    if (depth == entry.titleDepth)
        entry.titleDepth = 0;
    if (depth != 2)
        return;
    QString text = entry.base64 ? fromBase64(entry.title) : entry.title;
    switch (entry.titleType) {
    case OpenEntry::TitleType::Text:
        break;
    case OpenEntry::TitleType::Html:
        text = plainTextFromHtml(text);
        break;
    case OpenEntry::TitleType::Xhtml:
        if (entry.divSeen)
            text = entry.divText;
        break;
    }
    m_items.append({boundTitle(cutTitle(text)), cutLink(entry.alternate.value_or(entry.plain.value_or(QString())))});
    entry.open = false;
}

void FeedItemCollector::entryLink(const QXmlStreamAttributes &attributes)
{
    if (!attributes.hasAttribute(QLatin1String("href")))
        return;
    // The link's own xml:base is in force already.
    const QString href = resolved(attributes.value(QLatin1String("href")).toString(), base());
    const QStringView rel = attributes.value(QLatin1String("rel")).trimmed();
    if (rel.isEmpty()) {
        if (!m_entry.plain)
            m_entry.plain = href;
    } else if (rel == QLatin1String("alternate")
               || rel == QLatin1String("http://www.iana.org/assignments/relation/alternate")) {
        if (!m_entry.alternate)
            m_entry.alternate = href;
    }
}

} // namespace kivo
