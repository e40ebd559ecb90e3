#include "domfeedreader.h"
#include "xmldocument.h"

#include "feeds/feedrepair.h"

namespace kivo::reference {

namespace {
// The format the root element names; any other root keeps the dialect given.
FeedDialect dialectOfRoot(const XmlDocument &document, FeedDialect dialect)
{
    const QString root = document.rootName();
    if (root == QLatin1String("rdf:RDF"))
        return FeedDialect::Rdf;
    if (root == QLatin1String("rss"))
        return FeedDialect::Rss;
    const qsizetype colon = root.indexOf(QLatin1Char(':'));
    const QString declaration = colon < 0 ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + root.left(colon);
    if (root.mid(colon + 1) == QLatin1String("feed")
        && document.rootAttribute(declaration) == QLatin1String("http://www.w3.org/2005/Atom"))
        return FeedDialect::Atom;
    return dialect;
}

FeedItems readFeed(const XmlDocument &document, FeedDialect dialect, int firstItemIndex)
{
    FeedItems result;
    if (document.isEmpty()) {
        result.errorText = document.errorText().isEmpty() ? QStringLiteral("Leeres Dokument") : document.errorText();
        return result;
    }
    result.ok = true;
    dialect = dialectOfRoot(document, dialect);
    result.dialect = dialect;
    // Atom came after this reading: only its format is told, its entries
    // are checked against expected headlines of their own.
    if (dialect == FeedDialect::Atom)
        return result;
    if (dialect == FeedDialect::Rdf) {
        // Every child of the root element from the first item index on is an
        // item; title and link are cut out of its whole text.
        const XmlNodeList nodes = document.DocumentElement().ChildNodes();
        const int count = nodes.Length();
        for (int i = firstItemIndex; i < count; ++i) {
            const QString text = nodes.Item(i).Text();
            result.items.append({boundTitle(cutTitle(text)), cutLink(text)});
        }
    } else {
        const XmlNodeList titles = document.getElementsByTagName(QStringLiteral("title"));
        const XmlNodeList links = document.getElementsByTagName(QStringLiteral("link"));
        const int count = links.Length();
        for (int i = firstItemIndex; i < count; ++i)
            result.items.append({boundTitle(cutTitle(titles.Item(i).Text())), cutLink(links.Item(i).Text())});
    }
    return result;
}
} // namespace

namespace {
// QDom's own reasons, in the words the ticker uses for them; the reasons of
// the XML reader beneath both stay as they are.
FeedItems inTickerWords(FeedItems items)
{
    static const std::pair<const char *, const char *> words[] = {
        {"Unexpected token", "unerwarteter Teil des Dokuments"},
        {"Multiple DTD sections are not allowed", "mehr als eine Dokumenttyp-Deklaration"},
        {"Error occurred while processing the element content", "Text außerhalb des Wurzelelements"},
    };
    for (const auto &[dom, ticker] : words) {
        if (items.errorText.endsWith(QLatin1String(dom)))
            items.errorText = items.errorText.chopped(qsizetype(qstrlen(dom))) + QString::fromUtf8(ticker);
    }
    return items;
}

FeedItems readFeedBytesTree(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex)
{
    XmlDocument document;
    if (!document.loadXml(bytes)) {
        if (const std::optional<QByteArray> repaired = repairFeedBytes(bytes)) {
            XmlDocument second;
            if (second.loadXml(*repaired))
                return readFeed(second, dialect, firstItemIndex);
        }
    }
    return readFeed(document, dialect, firstItemIndex);
}
} // namespace

FeedItems readFeedBytesDom(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex)
{
    return inTickerWords(readFeedBytesTree(bytes, dialect, firstItemIndex));
}

} // namespace kivo::reference
