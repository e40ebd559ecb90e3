#include "feedreader.h"
#include "feeditems.h"
#include "feedrepair.h"
#include "htmlentities.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <cstring>
#include <limits>
#include <optional>

namespace kivo {

namespace {
// Feeds nest a handful of levels; anything far deeper is not a feed.
constexpr int MaxElementDepth = 256;

// Text that counts: blanks alone between elements do not, a CDATA section does.
bool countsAsText(const QXmlStreamReader &reader)
{
    return !reader.isWhitespace() && (reader.isCDATA() || !reader.text().trimmed().isEmpty());
}

struct Pass
{
    bool ok = false;
    FeedDialect dialect = FeedDialect::Rdf;
    QString errorText;
    QList<Headline> items;
    bool skipped = false; // the content of some element went unread
};

// Hands a document to the reader piece by piece, so that what the collector
// has no use for need not be read at all: the rest of an item once it has
// its title and link (dates, authors, long descriptions, the article itself),
// and an RDF channel with its list of every item. A piece ends right after
// the end tag of a link or the start tag of a channel; once the reader has
// reported that tag, the next piece may begin at the end tag of the item or
// the channel. The bytes are never changed, only left out.
class LeanFeeder
{
public:
    // Where a piece ends.
    enum class Break { None, LinkEnd, ChannelStart };

    LeanFeeder(const QByteArray &bytes, bool lean)
        : m_bytes(bytes)
        , m_lean(lean && isUtf8(bytes))
    {
    }

    bool hasMore() const { return m_pos < m_bytes.size(); }

    // The next piece: up to the next break, or the rest of the document.
    QByteArray next()
    {
        m_break = Break::None;
        qsizetype end = m_bytes.size();
        if (m_lean) {
            const auto [at, kind] = nextBreak();
            if (at > m_pos) {
                end = at;
                m_break = kind;
            }
        }
        const QByteArray piece = QByteArray::fromRawData(m_bytes.constData() + m_pos, end - m_pos);
        m_chars += utf8Length(piece);
        m_pos = end;
        return piece;
    }

    // The tag that ends the piece handed out last.
    Break lastBreak() const { return m_break; }
    // The characters handed out so far, as the reader counts them.
    qint64 characters() const { return m_chars; }

    // Leaves out what is left of the element `name` that is open: the next
    // piece begins at its end tag. False, and nothing left out, where that
    // end tag is not found.
    bool skipRestOf(QStringView name)
    {
        const QByteArray tag = name.toUtf8();
        const qsizetype endTag = matchingEndTag(m_pos, tag);
        if (endTag < 0)
            return false;
        m_pos = endTag;
        return true;
    }

private:
    // Whether the reader counts the characters as UTF-8 (or ASCII) gives them.
    static bool isUtf8(const QByteArray &bytes)
    {
        if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE")
            || bytes.startsWith('\0') || (bytes.size() > 1 && bytes.at(1) == '\0'))
            return false;
        const qsizetype declarationEnd = bytes.startsWith("<?xml") ? bytes.indexOf("?>") : -1;
        if (declarationEnd < 0)
            return true;
        const QByteArray declaration = bytes.left(declarationEnd).toLower();
        const qsizetype at = declaration.indexOf("encoding");
        if (at < 0)
            return true;
        const QByteArray value = declaration.mid(at + 8).trimmed();
        return value.startsWith('=')
               && (value.mid(1).trimmed().startsWith("\"utf-8\"") || value.mid(1).trimmed().startsWith("'utf-8'"));
    }

    static qint64 utf8Length(const QByteArray &piece)
    {
        qint64 count = 0;
        for (const char c : piece)
            count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        return count;
    }

    static bool endsName(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The first `needle` in [at, end): its first byte is looked for with
    // memchr, which outruns a general search where that byte is rare.
    static const char *search(const char *at, const char *end, const char *needle, qsizetype length)
    {
        while (end - at >= length) {
            at = static_cast<const char *>(std::memchr(at, needle[0], size_t(end - at - length + 1)));
            if (!at)
                return nullptr;
            if (std::memcmp(at, needle, size_t(length)) == 0)
                return at;
            ++at;
        }
        return nullptr;
    }

    // One past the ">" of the tag whose name ends at `from`, or -1 where
    // there is none; `selfClosing` tells a tag that closes itself.
    qsizetype tagEnd(qsizetype from, bool *selfClosing = nullptr) const
    {
        char quote = 0;
        const char *const bytes = m_bytes.constData();
        for (qsizetype i = from; i < m_bytes.size(); ++i) {
            const char c = bytes[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                return -1;
            } else if (c == '>') {
                if (selfClosing)
                    *selfClosing = bytes[i - 1] == '/';
                return i + 1;
            }
        }
        return -1;
    }

    // The next "<tag" (or "</tag") with the name ending right after it, at or
    // after `from`; -1 when there is none.
    qsizetype find(QByteArrayView tag, qsizetype from) const
    {
        const char *const begin = m_bytes.constData();
        const char *const end = begin + m_bytes.size();
        const char *at = begin + from;
        while (at < end) {
            const char *found = search(at, end, tag.data(), tag.size());
            if (!found)
                return -1;
            const char *hit = found;
            if (end - hit > tag.size() && endsName(hit[tag.size()]))
                return hit - begin;
            at = hit + 1;
        }
        return -1;
    }

    std::pair<qsizetype, Break> nextBreak()
    {
        for (;;) {
            if (m_nextLink != NoMore && m_nextLink < m_pos)
                m_nextLink = orNoMore(find("</link", m_pos));
            if (m_nextChannel != NoMore && m_nextChannel < m_pos)
                m_nextChannel = orNoMore(find("<channel", m_pos));
            const bool channelFirst = m_nextChannel != NoMore && (m_nextLink == NoMore || m_nextChannel < m_nextLink);
            const qsizetype at = channelFirst ? m_nextChannel : m_nextLink;
            if (at == NoMore)
                return {-1, Break::None};
            bool selfClosing = false;
            const qsizetype end = tagEnd(at + (channelFirst ? 8 : 6), &selfClosing);
            // A channel that closes itself has nothing to leave out.
            if (end > 0 && !(channelFirst && selfClosing))
                return {end, channelFirst ? Break::ChannelStart : Break::LinkEnd};
            if (channelFirst)
                m_nextChannel = orNoMore(find("<channel", at + 1));
            else
                m_nextLink = orNoMore(find("</link", at + 1));
        }
    }

    static qsizetype orNoMore(qsizetype at) { return at < 0 ? NoMore : at; }

    // The start of the end tag that closes the element `tag`, open at `from`,
    // past comments, CDATA sections, processing instructions and elements of
    // the same name inside it; -1 where there is none.
    qsizetype matchingEndTag(qsizetype from, const QByteArray &tag) const
    {
        const char *const begin = m_bytes.constData();
        const char *const end = begin + m_bytes.size();
        const qsizetype length = tag.size();
        // Whether the name at `at` is the tag's, ending right after it.
        const auto isTag = [&](const char *at) {
            return end - at > length && std::memcmp(at, tag.constData(), size_t(length)) == 0 && endsName(at[length]);
        };
        const auto past = [end](const char *at, const char *close, size_t closeLength) -> const char * {
            const char *found = search(at, end, close, qsizetype(closeLength));
            return found ? found + closeLength : nullptr;
        };
        int open = 1;
        const char *at = begin + from;
        while (at < end) {
            at = static_cast<const char *>(std::memchr(at, '<', size_t(end - at)));
            if (!at || end - at < 2)
                return -1;
            const char next = at[1];
            if (next == '!') {
                if (end - at >= 9 && std::memcmp(at, "<![CDATA[", 9) == 0)
                    at = past(at + 9, "]]>", 3);
                else if (end - at >= 4 && std::memcmp(at, "<!--", 4) == 0)
                    at = past(at + 4, "-->", 3);
                else
                    ++at;
            } else if (next == '?') {
                at = past(at + 2, "?>", 2);
            } else if (next == '/') {
                if (isTag(at + 2) && --open == 0)
                    return at - begin;
                at += 2;
            } else {
                if (isTag(at + 1)) {
                    bool selfClosing = false;
                    if (tagEnd(at + 1 + length - begin, &selfClosing) > 0 && !selfClosing)
                        ++open;
                }
                ++at;
            }
            if (!at)
                return -1;
        }
        return -1;
    }

    static constexpr qsizetype NoMore = std::numeric_limits<qsizetype>::max();

    const QByteArray &m_bytes;
    const bool m_lean;
    qsizetype m_pos = 0;
    qint64 m_chars = 0;
    qsizetype m_nextLink = -1;
    qsizetype m_nextChannel = -1;
    Break m_break = Break::None;
};

Pass readOnce(const QByteArray &bytes, FeedDialect dialect, const QUrl &address, bool lean)
{
    Pass pass;
    if (bytes.trimmed().isEmpty()) {
        pass.errorText = QStringLiteral("Leeres Dokument");
        return pass;
    }
    LeanFeeder feeder(bytes, lean);
    QXmlStreamReader reader;
    reader.addData(feeder.next());
    // Prefixes are part of the name: "atom:link" is not a link.
    reader.setNamespaceProcessing(false);
    FeedItemCollector texts(dialect, address);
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
    // The reader stopped right after the tag that ended its piece: the end
    // tag of a link or the start tag of a channel.
    bool atBreak = false;
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError || !feeder.hasMore())
                break;
            // The reader has read all it was given.
            if (atBreak && reader.characterOffset() == feeder.characters()) {
                if (feeder.lastBreak() == LeanFeeder::Break::LinkEnd && texts.hasWholeItem(depth))
                    pass.skipped = feeder.skipRestOf(texts.itemName()) || pass.skipped;
                else if (feeder.lastBreak() == LeanFeeder::Break::ChannelStart && texts.ignoresContent(depth))
                    pass.skipped = feeder.skipRestOf(QStringLiteral("channel")) || pass.skipped;
            }
            atBreak = false;
            reader.addData(feeder.next());
            continue;
        }
        switch (feeder.lastBreak()) {
        case LeanFeeder::Break::None:
            atBreak = false;
            break;
        case LeanFeeder::Break::LinkEnd:
            atBreak = token == QXmlStreamReader::EndElement && reader.qualifiedName() == QLatin1String("link");
            break;
        case LeanFeeder::Break::ChannelStart:
            atBreak = token == QXmlStreamReader::StartElement && reader.qualifiedName() == QLatin1String("channel");
            break;
        }
        if (token == QXmlStreamReader::EndDocument)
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
                pass.errorText = QStringLiteral("Dokument ist zu tief verschachtelt (mehr als %1 Ebenen)")
                                     .arg(MaxElementDepth);
                return pass;
            }
            if (!sawRoot)
                texts.startRoot(reader.qualifiedName(), reader.attributes(), reader.namespaceDeclarations());
            sawRoot = true;
            texts.startElement(reader.qualifiedName(), reader.attributes(), depth);
            break;
        case QXmlStreamReader::EndElement:
            texts.endElement(depth);
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth == 0) {
                if (!countsAsText(reader))
                    break;
                pass.errorText = invalid(QStringLiteral("Text außerhalb des Wurzelelements"));
                return pass;
            }
            texts.text(reader.text());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::EntityReference: {
            // Left unresolved behind an outside document type (RSS 0.91's):
            // HTML's entities stand for their characters, others as written.
            const QString known = htmlEntityText(reader.name());
            texts.text(known.isEmpty() ? QLatin1Char('&') + reader.name().toString() + QLatin1Char(';') : known);
            break;
        }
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

FeedItems readFeedBytes(const QByteArray &body, FeedDialect dialect, const QUrl &address, const QByteArray &contentType)
{
    const QByteArray bytes = prepareFeedBytes(body, contentType);
    // What the reader refuses is read once more whole, so that the reason
    // names the place in the document as it is.
    const auto read = [dialect, &address](const QByteArray &document) {
        Pass pass = readOnce(document, dialect, address, true);
        if (!pass.ok && pass.skipped)
            pass = readOnce(document, dialect, address, false);
        return pass;
    };
    Pass pass = read(bytes);
    if (!pass.ok) {
        // A stray control byte, a broken character or an entity only HTML
        // knows should not cost every headline of the source: read it once
        // more with those mended.
        if (const std::optional<QByteArray> repaired = repairFeedBytes(bytes)) {
            // Refused all the same, the reason is what the mending left.
            pass = read(*repaired);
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
