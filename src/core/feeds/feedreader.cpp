#include "feedreader.h"
#include "feedrepair.h"

#include <QXmlStreamReader>

#include <deque>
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

// The texts a pass collects, by the rules of the dialect.
class ItemTexts
{
public:
    ItemTexts(FeedDialect dialect, int firstItemIndex) : m_dialect(dialect), m_first(firstItemIndex) {}

    void startElement(QStringView name, int depth)
    {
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
};

struct Pass
{
    bool ok = false;
    QString errorText;
    QList<Headline> items;
};

Pass readOnce(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex)
{
    Pass pass;
    if (bytes.trimmed().isEmpty()) {
        pass.errorText = QStringLiteral("Leeres Dokument");
        return pass;
    }
    QXmlStreamReader reader(bytes);
    // Prefixes are part of the name: "atom:link" is not a link.
    reader.setNamespaceProcessing(false);
    ItemTexts texts(dialect, firstItemIndex);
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
            sawRoot = true;
            texts.startElement(reader.qualifiedName(), depth);
            break;
        case QXmlStreamReader::EndElement:
            texts.endElement(depth);
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (!countsAsText(reader))
                break;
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
    pass.items = texts.headlines();
    return pass;
}
} // namespace

FeedItems readFeedBytes(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex)
{
    Pass pass = readOnce(bytes, dialect, firstItemIndex);
    if (!pass.ok) {
        // A stray control byte or a broken character should not cost every
        // headline of the source: read it once more with those mended.
        if (const std::optional<QByteArray> repaired = repairFeedBytes(bytes)) {
            Pass second = readOnce(*repaired, dialect, firstItemIndex);
            if (second.ok)
                pass = std::move(second);
        }
    }
    FeedItems result;
    result.ok = pass.ok;
    result.errorText = pass.errorText;
    result.items = std::move(pass.items);
    return result;
}

} // namespace kivo
