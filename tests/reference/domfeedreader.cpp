#include "domfeedreader.h"
#include "xmldocument.h"

#include "feeds/feedrepair.h"

namespace kivo::reference {

namespace {
FeedItems readFeed(const XmlDocument &document, FeedDialect dialect, int firstItemIndex)
{
    FeedItems result;
    if (document.isEmpty()) {
        result.errorText = document.errorText().isEmpty() ? QStringLiteral("Leeres Dokument")
                                                          : document.errorText();
        return result;
    }
    result.ok = true;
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

FeedItems readFeedBytesDom(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex)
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

} // namespace kivo::reference
