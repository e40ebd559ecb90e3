#pragma once

#include "feeds/headline.h"
#include "feeds/newssource.h"

#include <QList>
#include <QUrl>
#include <QXmlStreamAttributes>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace kivo {

// What one pass over a feed collects, event by event, by the rules of its
// format (see readFeedBytes). The format is settled when the root element
// opens; depth 1 is the root element.
class FeedItemCollector
{
public:
    FeedItemCollector(FeedDialect dialect, const QUrl &address);

    // The root element: its name and namespace say the format.
    void startRoot(QStringView name, const QXmlStreamAttributes &attributes,
                   const QXmlStreamNamespaceDeclarations &namespaces);
    FeedDialect dialect() const { return m_dialect; }

    void startElement(QStringView name, const QXmlStreamAttributes &attributes, int depth);
    // Whether nothing inside the element just started at `depth` can change
    // what is collected: an RDF channel with its list of every item, say. Its
    // content may go unread.
    bool ignoresContent(int depth) const;
    // Whether the rest of the open item cannot change what is collected: it
    // has its title and a link, and no element of it is open (`depth` is the
    // item's). Its remaining children (dates, authors, descriptions, the
    // article itself) may go unread. itemName() is the item's element name.
    bool hasWholeItem(int depth) const;
    QStringView itemName() const { return m_item.name; }
    void endElement(int depth);
    // Character data, blanks alone included, inside the root element.
    void text(QStringView text);

    // The items in feed order; the first is the top headline.
    QList<Headline> headlines() const { return m_items; }

private:
    // An RSS or RDF item while it is read: its first title, first link and
    // (for RSS) its first permanent guid, and its whole text for an item
    // that lacks one of them.
    struct OpenItem
    {
        int depth = 0; // 0: no item open
        int titleDepth = 0;
        int linkDepth = 0;
        int guidDepth = 0;
        bool hasTitle = false;
        bool hasLink = false;
        bool hasGuid = false;
        QString title;
        QString link;
        QString guid;
        QString whole;
        QString name;
        QUrl linkBase;
    };
    // An Atom entry while it is read.
    struct OpenEntry
    {
        enum class TitleType { Text, Html, Xhtml };
        bool open = false;
        bool titleSeen = false;
        TitleType titleType = TitleType::Text;
        bool base64 = false; // its text is base64 of what it says
        int titleDepth = 0; // of the open title, 0 outside one
        int divDepth = 0; // of the div of an xhtml title while it is open
        int hiddenDepth = 0; // of a script or style in an xhtml title while it is open
        bool divSeen = false;
        QString title; // all its text
        QString divText; // the text of its div, for xhtml
        std::optional<QString> alternate; // the first link with rel="alternate"
        std::optional<QString> plain; // the first link without rel
    };

    void pushBase(const QXmlStreamAttributes &attributes, int depth);
    QUrl base() const;

    void itemStart(QStringView name, const QXmlStreamAttributes &attributes, int depth);
    void itemEnd(int depth);
    void entryStart(QStringView name, const QXmlStreamAttributes &attributes, int depth);
    void entryEnd(int depth);
    void entryLink(const QXmlStreamAttributes &attributes);
    bool isRss(QStringView name, QLatin1String local) const;
    bool isAtom(QStringView name, QLatin1String local) const;

    FeedDialect m_dialect;
    bool m_atom03 = false;
    QString m_atomPrefix;
    QString m_rssPrefix;
    QUrl m_address; // where the feed came from
    std::vector<std::pair<int, QUrl>> m_bases; // xml:base in force, by depth
    OpenItem m_item;
    OpenEntry m_entry;
    QList<Headline> m_items;
};

} // namespace kivo
