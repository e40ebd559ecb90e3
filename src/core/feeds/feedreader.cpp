#include "feedreader.h"
#include "feeditems.h"
#include "feedrepair.h"
#include "htmlentities.h"

#include <QUrl>
#include <QXmlStreamReader>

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
};

Pass readOnce(const QByteArray &bytes, FeedDialect dialect, const QUrl &address)
{
    Pass pass;
    if (bytes.trimmed().isEmpty()) {
        pass.errorText = QStringLiteral("Leeres Dokument");
        return pass;
    }
    QXmlStreamReader reader(bytes);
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
    Pass pass = readOnce(bytes, dialect, address);
    if (!pass.ok) {
        // A stray control byte, a broken character or an entity only HTML
        // knows should not cost every headline of the source: read it once
        // more with those mended.
        if (const std::optional<QByteArray> repaired = repairFeedBytes(bytes)) {
            // Refused all the same, the reason is what the mending left.
            pass = readOnce(*repaired, dialect, address);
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
