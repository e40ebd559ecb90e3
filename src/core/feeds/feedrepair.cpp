#include "feedrepair.h"
#include "htmlentities.h"

#include <QByteArrayView>
#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace kivo {

namespace {

const QByteArray Replacement = QByteArrayLiteral("\xEF\xBF\xBD");

// The encoding named in the XML declaration, lower case; empty without one.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    // Only a declaration at the very first byte counts. With anything in front of it, even a UTF-8
    // byte order mark, the result is empty and the caller assumes UTF-8.
    if (!bytes.startsWith("<?xml"))
        return QByteArray();
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return QByteArray();
    const QByteArray declaration = bytes.left(end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return QByteArray();
    qsizetype pos = at + 8;
    while (pos < declaration.size() && (declaration.at(pos) == ' ' || declaration.at(pos) == '='))
        ++pos;
    if (pos >= declaration.size() || (declaration.at(pos) != '"' && declaration.at(pos) != '\''))
        return QByteArray();
    const char quote = declaration.at(pos);
    const qsizetype close = declaration.indexOf(quote, pos + 1);
    if (close < 0)
        return QByteArray();
    return declaration.mid(pos + 1, close - pos - 1).trimmed().toLower();
}

bool forbiddenControl(uchar c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// A character XML 1.0 allows.
bool allowedCharacter(quint32 code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
           || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Length of the valid UTF-8 sequence at `pos`, or 0.
int validSequence(const QByteArray &bytes, qsizetype pos)
{
    const uchar lead = uchar(bytes.at(pos));
    int length = 0;
    quint32 code = 0;
    quint32 minimum = 0;
    // 0x80 to 0xC1 and 0xF5 upward end in 0: continuation bytes, leads that could only be
    // overlong, and leads beyond 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const uchar next = uchar(bytes.at(pos + i));
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, below the 0x800 a three-byte form must reach, and ED A0 80 to the
    // surrogate 0xD800; both count as broken.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// At `pos` a character reference "&#...;" to a character XML forbids?
// Returns its length, or 0.
qsizetype forbiddenReference(const QByteArray &bytes, qsizetype pos)
{
    if (pos + 3 >= bytes.size() || bytes.at(pos + 1) != '#')
        return 0;
    qsizetype at = pos + 2;
    const bool hex = bytes.at(at) == 'x';
    if (hex)
        ++at;
    const qsizetype digits = at;
    quint64 code = 0;
    // Twelve digits need at most 48 bits, so the sum cannot overflow. A longer reference stops on
    // a digit instead of the ";" and is left as it stands.
    while (at < bytes.size() && at - digits < 12) {
        const char c = bytes.at(at);
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        if (value < 0)
            break;
        code = code * (hex ? 16 : 10) + quint64(value);
        ++at;
    }
    if (at == digits || at >= bytes.size() || bytes.at(at) != ';')
        return 0;
    // The range test comes before the cast, which would otherwise turn 0x100000041 into an allowed
    // 0x41.
    if (code <= 0x10FFFF && allowedCharacter(quint32(code)))
        return 0;
    // "&#x1F;" gives code 31 and length 6, the semicolon included.
    return at + 1 - pos;
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The name of the entity referenced at `pos` ("&name;"), or an empty view.
QByteArrayView referencedName(const QByteArray &bytes, qsizetype pos)
{
    qsizetype at = pos + 1;
    if (at >= bytes.size() || !isNameStart(bytes.at(at)))
        return QByteArrayView();
    while (at < bytes.size() && at - pos < 64 && isNameChar(bytes.at(at)))
        ++at;
    if (at >= bytes.size() || bytes.at(at) != ';')
        return QByteArrayView();
    return QByteArrayView(bytes.constData() + pos + 1, at - pos - 1);
}

bool isPredefined(QByteArrayView name)
{
    return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

// "&#...;" well formed at `pos`, whatever character it names.
bool isCharacterReference(const QByteArray &bytes, qsizetype pos)
{
    qsizetype at = pos + 2;
    if (at >= bytes.size() || bytes.at(pos + 1) != '#')
        return false;
    const bool hex = bytes.at(at) == 'x';
    if (hex)
        ++at;
    const qsizetype digits = at;
    while (at < bytes.size()) {
        const char c = bytes.at(at);
        if (!((c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))))
            break;
        ++at;
    }
    return at > digits && at < bytes.size() && bytes.at(at) == ';';
}

// Character references to the text, one per character.
QByteArray asCharacterReferences(const QString &text)
{
    QByteArray out;
    for (const char32_t code : text.toUcs4())
        out += "&#x" + QByteArray::number(uint(code), 16).toUpper() + ';';
    return out;
}

// At `pos` the start of a section whose "&" are not references: where it
// ends (after its closing mark), or -1.
qsizetype sectionEnd(const QByteArray &bytes, qsizetype pos)
{
    QByteArrayView rest(bytes.constData() + pos, bytes.size() - pos);
    const char *close = nullptr;
    qsizetype open = 0;
    if (rest.startsWith("<![CDATA[")) {
        close = "]]>";
        open = 9;
    } else if (rest.startsWith("<!--")) {
        close = "-->";
        open = 4;
    } else {
        return -1;
    }
    const qsizetype end = bytes.indexOf(close, pos + open);
    return end < 0 ? bytes.size() : end + 3;
}

std::optional<QByteArray> repairBytes(const QByteArray &bytes, bool utf8, bool references);

} // namespace

QByteArray charsetOfContentType(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) && value.endsWith(value.at(0)))
            value = value.mid(1, value.size() - 2).trimmed();
        return value.toLower();
    }
    return QByteArray();
}

namespace {
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

struct WideEncoding
{
    const char *name;
    int markLength; // of its byte order mark, 0 without one
};

// A document in UTF-16 or UTF-32, told by its byte order mark or, without
// one, by how "<?" or "<" comes out in its first bytes.
std::optional<WideEncoding> wideEncoding(const QByteArray &bytes)
{
    const QByteArrayView start(bytes.constData(), std::min<qsizetype>(bytes.size(), 4));
    const std::pair<QByteArrayView, WideEncoding> marks[] = {
        {QByteArrayView("\x00\x00\xFE\xFF", 4), {"UTF-32BE", 4}},
        {QByteArrayView("\xFF\xFE\x00\x00", 4), {"UTF-32LE", 4}},
        {QByteArrayView("\xFE\xFF", 2), {"UTF-16BE", 2}},
        {QByteArrayView("\xFF\xFE", 2), {"UTF-16LE", 2}},
        {QByteArrayView("\x00\x00\x00\x3C", 4), {"UTF-32BE", 0}},
        {QByteArrayView("\x3C\x00\x00\x00", 4), {"UTF-32LE", 0}},
        {QByteArrayView("\x00\x3C\x00\x3F", 4), {"UTF-16BE", 0}},
        {QByteArrayView("\x3C\x00\x3F\x00", 4), {"UTF-16LE", 0}},
    };
    for (const auto &[mark, encoding] : marks) {
        if (start.startsWith(mark))
            return encoding;
    }
    return std::nullopt;
}

// Where the XML declaration at the start ends (after its "?>"), or 0.
template<typename Text> qsizetype declarationEnd(const Text &text)
{
    if (text.size() < 6 || !text.startsWith("<?xml")
        || (text.at(5) != ' ' && text.at(5) != '\t' && text.at(5) != '\r' && text.at(5) != '\n'))
        return 0;
    const qsizetype close = text.indexOf("?>");
    return close < 0 ? 0 : close + 2;
}

// The document from `text` on, in UTF-8, without an XML declaration that
// could name another encoding.
QByteArray asUtf8WithoutDeclaration(QString text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    text.remove(0, start);
    if (text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype close = text.indexOf(QLatin1String("?>"));
        if (close > 0)
            text.remove(0, close + 2);
    }
    return text.toUtf8();
}

bool isUtf8Name(const QByteArray &name)
{
    return name == "utf-8" || name == "utf8";
}
} // namespace

QByteArray prepareFeedBytes(const QByteArray &bytes, const QByteArray &contentType)
{
    // A wide encoding is turned into UTF-8 here, whatever name the
    // declaration gives it ("utf16", "u16"), so that the rest is read alike.
    if (const std::optional<WideEncoding> wide = wideEncoding(bytes)) {
        QStringDecoder decoder(wide->name);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(wide->markLength));
        if (decoder.hasError())
            return bytes;
        return asUtf8WithoutDeclaration(text);
    }
    QByteArray out = bytes;
    // Blanks in front, also on either side of a UTF-8 byte order mark.
    qsizetype start = 0;
    bool bom = false;
    for (;;) {
        while (start < out.size()
               && (out.at(start) == ' ' || out.at(start) == '\t' || out.at(start) == '\r' || out.at(start) == '\n'))
            ++start;
        if (!bom && QByteArrayView(out).sliced(start).startsWith(Utf8Bom)) {
            bom = true;
            start += Utf8Bom.size();
            continue;
        }
        break;
    }
    if (start > 0) {
        if (start == out.size())
            return QByteArray(); // blanks only: nothing to read
        out = (bom ? Utf8Bom : QByteArray()) + out.mid(start);
    }
    // The declaration stands in the first few hundred bytes.
    const QByteArray declared = declaredEncoding(out.mid(bom ? Utf8Bom.size() : 0, 1024));
    if (!declared.isEmpty() && !isUtf8Name(declared)) {
        // The byte order mark says UTF-8 whatever the declaration names; a
        // name no decoder knows ("bogus") names nothing.
        if (bom || !QStringDecoder(declared.constData()).isValid()) {
            const qsizetype end = declarationEnd(QByteArrayView(out).sliced(bom ? Utf8Bom.size() : 0));
            if (end > 0)
                out = (bom ? Utf8Bom : QByteArray()) + out.mid((bom ? Utf8Bom.size() : 0) + end);
        } else {
            return out;
        }
    } else if (!declared.isEmpty()) {
        return out;
    }
    if (bom)
        return out;
    const QByteArray charset = charsetOfContentType(contentType);
    if (charset.isEmpty() || isUtf8Name(charset))
        return out;
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return out;
    const QString text = decoder.decode(out);
    if (decoder.hasError())
        return out;
    return text.toUtf8();
}

std::optional<QByteArray> repairFeedBytes(const QByteArray &bytes)
{
    // Byte order marks of the wide encodings, or a NUL among the first bytes
    // of a document that does not say it is UTF-8.
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE")
        || (!bytes.startsWith(Utf8Bom) && bytes.left(4).contains('\0')))
        return std::nullopt;
    const QByteArray encoding = declaredEncoding(bytes);
    if (encoding.startsWith("utf-16") || encoding.startsWith("utf-32") || encoding.startsWith("ucs")
        || encoding.startsWith("ebcdic") || encoding.startsWith("ibm"))
        return std::nullopt;
    const bool utf8 = encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8";
    return repairBytes(bytes, utf8, true);
}

namespace {
// The repair of repairFeedBytes(); `references` says whether "&" begins a
// reference here (not inside a CDATA section or a comment).
std::optional<QByteArray> repairBytes(const QByteArray &bytes, bool utf8, bool references)
{
    QByteArray out;
    out.reserve(bytes.size());
    bool changed = false;
    for (qsizetype pos = 0; pos < bytes.size();) {
        const uchar c = uchar(bytes.at(pos));
        if (forbiddenControl(c)) {
            changed = true;
            ++pos;
        } else if (c == '<' && references) {
            const qsizetype end = sectionEnd(bytes, pos);
            if (end < 0) {
                out += char(c);
                ++pos;
            } else {
                // A section is taken as it stands, but for its bytes' own faults.
                const std::optional<QByteArray> inner = repairBytes(bytes.mid(pos, end - pos), utf8, false);
                out += inner ? *inner : bytes.mid(pos, end - pos);
                changed = changed || inner.has_value();
                pos = end;
            }
        } else if (c == '&' && references) {
            const qsizetype length = forbiddenReference(bytes, pos);
            const QByteArrayView name = referencedName(bytes, pos);
            if (length > 0) {
                out += Replacement;
                changed = true;
                pos += length;
            } else if (isCharacterReference(bytes, pos) || (!name.isEmpty() && isPredefined(name))) {
                out += char(c);
                ++pos;
            } else if (const QString text = htmlEntityText(name); !text.isEmpty()) {
                out += asCharacterReferences(text);
                changed = true;
                pos += name.size() + 2;
            } else {
                out += "&amp;";
                changed = true;
                ++pos;
            }
        } else if (c < 0x80 || !utf8) {
            out += char(c);
            ++pos;
        } else if (const int length = validSequence(bytes, pos)) {
            out += QByteArrayView(bytes.constData() + pos, length);
            pos += length;
        } else {
            out += Replacement;
            changed = true;
            ++pos;
            // The continuation bytes of a broken sequence go with it.
            while (pos < bytes.size() && (uchar(bytes.at(pos)) & 0xC0) == 0x80)
                ++pos;
        }
    }
    if (!changed)
        return std::nullopt;
    return out;
}
} // namespace

} // namespace kivo
