#include "feedreader.h"
#include "feedrepair.h"
#include "htmltext.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <deque>
#include <optional>
#include <vector>

namespace kivo {

namespace {
// Feeds nest a handful of levels; anything far deeper is not a feed.
constexpr int MaxElementDepth = 256;

// Text that counts: blanks alone between elements do not, a CDATA section does.
bool countsAsText(const QXmlStreamReader &reader)
{
    return !reader.isWhitespace() && (reader.isCDATA() || !reader.text().trimmed().isEmpty());
}

const QLatin1String AtomNamespace("http://www.w3.org/2005/Atom");

// The format the root element names: "rdf:RDF" (RSS 0.9x and 1.0), "rss"
// (RSS 0.91 to 2.0), or "feed" in the Atom namespace, with or without a
// prefix. The reader runs without namespace processing, so the declaration is
// looked up by hand. Any other root is read in the catalogue's dialect.
FeedDialect dialectOfRoot(const QXmlStreamReader &reader, FeedDialect fallback, QString *atomPrefix)
{
    const QStringView name = reader.qualifiedName();
    if (name == QLatin1String("rdf:RDF"))
        return FeedDialect::Rdf;
    if (name == QLatin1String("rss"))
        return FeedDialect::Rss;
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (name.mid(colon + 1) != QLatin1String("feed"))
        return fallback;
    const QStringView prefix = colon < 0 ? QStringView() : name.left(colon);
    const QString declaration =
        prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix.toString();
    bool atom = reader.attributes().value(declaration) == AtomNamespace;
    if (!atom) {
        for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations()) {
            if (ns.prefix() == prefix && ns.namespaceUri() == AtomNamespace)
                atom = true;
        }
    }
    if (!atom)
        return fallback;
    *atomPrefix = prefix.toString();
    return FeedDialect::Atom;
}

// What an Atom entry yields as it is read.
struct AtomEntry
{
    enum class TitleType { Text, Html, Xhtml };
    bool titleSeen = false;
    TitleType titleType = TitleType::Text;
    QString title;
    std::optional<QString> alternate;   // the first link with rel="alternate"
    std::optional<QString> plain;       // the first link without rel

    Headline headline() const
    {
        const QString text = titleType == TitleType::Html ? plainTextFromHtml(title) : title;
        return {boundTitle(cutTitle(text)), cutLink(alternate.value_or(plain.value_or(QString())))};
    }
};

// The texts a pass collects, by the rules of the dialect. The dialect is
// settled when the root element opens.
class ItemTexts
{
public:
    ItemTexts(FeedDialect dialect, int firstItemIndex, const QUrl &address)
        : m_dialect(dialect)
        , m_first(firstItemIndex)
        , m_documentBase(address)
    {
    }

    void setDialect(FeedDialect dialect, const QString &atomPrefix)
    {
        m_dialect = dialect;
        m_atomPrefix = atomPrefix;
    }
    FeedDialect dialect() const { return m_dialect; }

    void startElement(const QXmlStreamReader &reader, int depth)
    {
        const QStringView name = reader.qualifiedName();
        if (m_dialect == FeedDialect::Atom) {
            atomStart(reader, name, depth);
            return;
        }
        if (m_dialect == FeedDialect::Rdf) {
            if (depth == 2)
                m_collecting = nextChild();
            return;
        }
        // Open title and link elements collect their text; nested ones too,
        // each its own, as the elements of a tree would.
        Slot slot{nullptr, false};
        if (name == QLatin1String("title"))
            slot = take(m_titles);
        else if (name == QLatin1String("link"))
            slot = take(m_links);
        m_open.push_back(slot.collecting ? slot.text : nullptr);
        if (slot.collecting)
            ++m_collectors;
    }

    void endElement(int depth)
    {
        if (m_dialect == FeedDialect::Atom) {
            if (depth == m_divDepth) {
                m_divDepth = 0;
                m_divDone = true;
            }
            if (depth == m_titleDepth)
                m_titleDepth = 0;
            if (depth == 2)
                m_entry = nullptr;
            return;
        }
        if (m_dialect == FeedDialect::Rdf) {
            if (depth == 2)
                m_collecting = nullptr;
            return;
        }
        if (!m_open.empty()) {
            if (m_open.back())
                --m_collectors;
            m_open.pop_back();
        }
    }

    // Text at `depth` (1: directly below the root element).
    void text(QStringView text, int depth)
    {
        if (m_dialect == FeedDialect::Atom) {
            atomText(text);
            return;
        }
        if (m_dialect == FeedDialect::Rdf) {
            if (depth == 1) {
                if (QString *item = nextChild())
                    item->append(text);
            } else if (m_collecting) {
                m_collecting->append(text);
            }
            return;
        }
        if (m_collectors == 0)
            return;
        for (QString *open : m_open) {
            if (open)
                open->append(text);
        }
    }

    // Blanks alone: they count only inside an Atom title, between its words.
    void blankText(QStringView text)
    {
        if (m_dialect == FeedDialect::Atom)
            atomText(text);
    }

    // A comment or processing instruction: a child of its own below the root.
    void otherNode(QStringView value, int depth)
    {
        if (m_dialect == FeedDialect::Rdf && depth == 1) {
            if (QString *item = nextChild())
                item->append(value);
        }
    }

    QList<Headline> headlines() const
    {
        QList<Headline> items;
        if (m_dialect == FeedDialect::Atom) {
            items.reserve(qsizetype(m_entries.size()));
            for (const AtomEntry &entry : m_entries)
                items.append(entry.headline());
            return items;
        }
        if (m_dialect == FeedDialect::Rdf) {
            items.reserve(qsizetype(m_texts.size()));
            for (const QString &text : m_texts)
                items.append({boundTitle(cutTitle(text)), cutLink(text)});
            return items;
        }
        const qsizetype count = m_links.count - m_first;
        if (count <= 0)
            return items;
        items.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const QString title = size_t(i) < m_titles.texts.size() ? m_titles.texts[size_t(i)] : QString();
            items.append({boundTitle(cutTitle(title)), cutLink(m_links.texts[size_t(i)])});
        }
        return items;
    }

private:
    struct Slot
    {
        QString *text;
        bool collecting;
    };
    struct Elements
    {
        qsizetype count = 0;           // elements of that name so far
        std::deque<QString> texts;     // of those from the first item index on (a deque: open ones stay put)
    };

    // The next element of that name; only those from the first item index
    // on collect their text.
    Slot take(Elements &elements)
    {
        const qsizetype index = elements.count++;
        if (index < m_first)
            return {nullptr, false};
        elements.texts.emplace_back();
        return {&elements.texts.back(), true};
    }

    // The next child of the root element: where its text goes, or nothing
    // before the first item index.
    QString *nextChild()
    {
        const qsizetype index = m_children++;
        if (index < m_first)
            return nullptr;
        m_texts.emplace_back();
        return &m_texts.back();
    }

    // An element of the Atom namespace, by its name without prefix.
    bool isAtom(QStringView name, QLatin1String local) const
    {
        if (m_atomPrefix.isEmpty())
            return name == local;
        return name.size() == m_atomPrefix.size() + 1 + local.size() && name.startsWith(m_atomPrefix)
               && name[m_atomPrefix.size()] == QLatin1Char(':') && name.mid(m_atomPrefix.size() + 1) == local;
    }

    // Entries are the feed's items. A source's first item index skips what
    // its RSS or RDF feed holds before the first item (the channel, its
    // image); an Atom feed keeps that outside its entries, so every entry is
    // listed. Of each, its first title and its links count, children of the
    // entry itself (not those of an entry's source, say).
    void atomStart(const QXmlStreamReader &reader, QStringView name, int depth)
    {
        if (depth == 1) {
            m_feedBase = withBase(m_documentBase, reader.attributes());
            return;
        }
        if (depth == 2) {
            if (!isAtom(name, QLatin1String("entry")))
                return;
            m_entries.emplace_back();
            m_entry = &m_entries.back();
            m_entryBase = withBase(m_feedBase, reader.attributes());
            return;
        }
        if (!m_entry)
            return;
        if (depth == 3) {
            if (isAtom(name, QLatin1String("title")) && !m_entry->titleSeen) {
                m_entry->titleSeen = true;
                const QStringView type = reader.attributes().value(QLatin1String("type")).trimmed();
                if (type.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
                    m_entry->titleType = AtomEntry::TitleType::Html;
                else if (type.compare(QLatin1String("xhtml"), Qt::CaseInsensitive) == 0)
                    m_entry->titleType = AtomEntry::TitleType::Xhtml;
                m_titleDepth = depth;
                m_divDepth = 0;
                m_divDone = false;
            } else if (isAtom(name, QLatin1String("link"))) {
                atomLink(reader.attributes());
            }
            return;
        }
        // An xhtml title is the text of the div it wraps.
        if (m_titleDepth > 0 && depth == m_titleDepth + 1 && m_entry->titleType == AtomEntry::TitleType::Xhtml
            && m_divDepth == 0 && !m_divDone)
            m_divDepth = depth;
    }

    // The address an element's xml:base gives, against the one around it.
    static QUrl withBase(const QUrl &around, const QXmlStreamAttributes &attributes)
    {
        if (!attributes.hasAttribute(QLatin1String("xml:base")))
            return around;
        const QUrl base(attributes.value(QLatin1String("xml:base")).trimmed().toString());
        return around.isEmpty() ? base : around.resolved(base);
    }

    void atomLink(const QXmlStreamAttributes &attributes)
    {
        if (!attributes.hasAttribute(QLatin1String("href")))
            return;
        QString href = attributes.value(QLatin1String("href")).toString();
        // A relative address stands for one below the entry's base: its
        // xml:base, the feed's, or the address the feed came from.
        const QUrl base = withBase(m_entryBase, attributes);
        const QUrl link(href.trimmed());
        if (link.isRelative() && !href.trimmed().isEmpty() && base.isValid() && !base.isRelative())
            href = base.resolved(link).toString();
        const QStringView rel = attributes.value(QLatin1String("rel")).trimmed();
        if (rel.isEmpty()) {
            if (!m_entry->plain)
                m_entry->plain = href;
        } else if (rel == QLatin1String("alternate")
                   || rel == QLatin1String("http://www.iana.org/assignments/relation/alternate")) {
            if (!m_entry->alternate)
                m_entry->alternate = href;
        }
    }

    void atomText(QStringView text)
    {
        if (!m_entry || m_titleDepth == 0)
            return;
        if (m_entry->titleType == AtomEntry::TitleType::Xhtml && m_divDepth == 0)
            return;
        m_entry->title.append(text);
    }

    FeedDialect m_dialect;
    qsizetype m_first;
    // RDF
    qsizetype m_children = 0;
    std::deque<QString> m_texts;
    QString *m_collecting = nullptr;
    // RSS
    Elements m_titles;
    Elements m_links;
    std::vector<QString *> m_open;  // per open element: its collector, or null
    int m_collectors = 0;
    // Atom
    QString m_atomPrefix;
    QUrl m_documentBase;   // where the feed came from
    QUrl m_feedBase;       // with the feed's xml:base
    QUrl m_entryBase;      // with the open entry's xml:base
    std::deque<AtomEntry> m_entries;
    AtomEntry *m_entry = nullptr;   // the open entry, when it is one that is read
    int m_titleDepth = 0;           // the depth of its open title, 0 outside one
    int m_divDepth = 0;             // of the div of an xhtml title while it is open
    bool m_divDone = false;
};

struct Pass
{
    bool ok = false;
    FeedDialect dialect = FeedDialect::Rdf;
    QString errorText;
    QList<Headline> items;
};

Pass readOnce(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex, const QUrl &address)
{
    Pass pass;
    if (bytes.trimmed().isEmpty()) {
        pass.errorText = QStringLiteral("Leeres Dokument");
        return pass;
    }
    QXmlStreamReader reader(bytes);
    // Prefixes are part of the name: "atom:link" is not a link.
    reader.setNamespaceProcessing(false);
    ItemTexts texts(dialect, firstItemIndex, address);
    int depth = 0;
    bool sawRoot = false;
    // Before the root element: the XML declaration, one document type,
    // comments and processing instructions. Anything else ends this prolog.
    bool inProlog = true;
    bool sawDtd = false;
    const auto invalid = [&reader](const QString &message) {
        return QStringLiteral("Ungültiges XML in Zeile %1, Spalte %2: %3")
            .arg(reader.lineNumber())
            .arg(reader.columnNumber())
            .arg(message);
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        if (inProlog) {
            if (token == QXmlStreamReader::StartDocument)
                continue;
            if (token == QXmlStreamReader::DTD) {
                if (sawDtd) {
                    pass.errorText = invalid(QStringLiteral("mehr als eine Dokumenttyp-Deklaration"));
                    return pass;
                }
                sawDtd = true;
                if (!reader.entityDeclarations().isEmpty()) {
                    pass.errorText = QStringLiteral("Dokument mit eigenen Entity-Deklarationen wird nicht gelesen");
                    return pass;
                }
                continue;
            }
            if (token != QXmlStreamReader::Comment && token != QXmlStreamReader::ProcessingInstruction)
                inProlog = false;
        }
        switch (token) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxElementDepth) {
                pass.errorText =
                    QStringLiteral("Dokument ist zu tief verschachtelt (mehr als %1 Ebenen)").arg(MaxElementDepth);
                return pass;
            }
            if (!sawRoot) {
                QString atomPrefix;
                texts.setDialect(dialectOfRoot(reader, dialect, &atomPrefix), atomPrefix);
            }
            sawRoot = true;
            texts.startElement(reader, depth);
            break;
        case QXmlStreamReader::EndElement:
            texts.endElement(depth);
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (!countsAsText(reader)) {
                texts.blankText(reader.text());
                break;
            }
            if (depth == 0) {
                pass.errorText = invalid(QStringLiteral("Text außerhalb des Wurzelelements"));
                return pass;
            }
            texts.text(reader.text(), depth);
            break;
        case QXmlStreamReader::Comment:
            texts.otherNode(reader.text(), depth);
            break;
        case QXmlStreamReader::ProcessingInstruction:
            texts.otherNode(reader.processingInstructionData(), depth);
            break;
        case QXmlStreamReader::EntityReference:
            texts.otherNode(QStringView(), depth);
            break;
        case QXmlStreamReader::EndDocument:
            break;
        default:
            // A document type or a declaration after the prolog.
            pass.errorText = invalid(QStringLiteral("unerwarteter Teil des Dokuments"));
            return pass;
        }
    }
    if (reader.hasError()) {
        pass.errorText = invalid(reader.errorString());
        return pass;
    }
    if (!sawRoot) {
        pass.errorText = QStringLiteral("Dokument ohne Wurzelelement");
        return pass;
    }
    pass.ok = true;
    pass.dialect = texts.dialect();
    pass.items = texts.headlines();
    return pass;
}
} // namespace

FeedItems readFeedBytes(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex, const QUrl &address)
{
    Pass pass = readOnce(bytes, dialect, firstItemIndex, address);
    if (!pass.ok) {
        // A stray control byte or a broken character should not cost every
        // headline of the source: read it once more with those mended.
        if (const std::optional<QByteArray> repaired = repairFeedBytes(bytes)) {
            Pass second = readOnce(*repaired, dialect, firstItemIndex, address);
            if (second.ok)
                pass = std::move(second);
        }
    }
    FeedItems result;
    result.ok = pass.ok;
    result.dialect = pass.dialect;
    result.errorText = pass.errorText;
    result.items = std::move(pass.items);
    return result;
}

} // namespace kivo
