/*
 * Copies a feed byte by byte and changes only control bytes, forbidden references and broken
 * sequences, so the rest comes out as it went in. repairFeedBytes() first turns away encodings not
 * built on ASCII, by their first bytes or by the name from declaredEncoding(). Its loop then asks
 * one helper per byte: forbiddenControl() first, forbiddenReference() at an ampersand,
 * validSequence() for bytes from 0x80 on in UTF-8. The last two only measure; the loop moves on by
 * the length they return.
 */
#include "feedrepair.h"

#include <QByteArrayView>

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

} // namespace

std::optional<QByteArray> repairFeedBytes(const QByteArray &bytes)
{
    // Byte order marks of the wide encodings, or a NUL among the first bytes.
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE") || bytes.left(4).contains('\0'))
        return std::nullopt;
    const QByteArray encoding = declaredEncoding(bytes);
    if (encoding.startsWith("utf-16") || encoding.startsWith("utf-32") || encoding.startsWith("ucs")
        || encoding.startsWith("ebcdic") || encoding.startsWith("ibm"))
        return std::nullopt;
    // In other encodings bytes from 0x80 on are copied unchecked, since the UTF-8 rules do not
    // apply to them.
    const bool utf8 = encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8";

    QByteArray out;
    out.reserve(bytes.size());
    bool changed = false;
    for (qsizetype pos = 0; pos < bytes.size();) {
        const uchar c = uchar(bytes.at(pos));
        if (forbiddenControl(c)) {
            changed = true;
            ++pos;
        } else if (c == '&') {
            const qsizetype length = forbiddenReference(bytes, pos);
            if (length > 0) {
                out += Replacement;
                changed = true;
                pos += length;
            } else {
                out += char(c);
                ++pos;
            }
        } else if (c < 0x80 || !utf8) {
            out += char(c);
            ++pos;
        } else if (const int length = validSequence(bytes, pos)) {
            out += QByteArrayView(bytes.constData() + pos, length);
            pos += length;
        } else {
            // One mark stands for the whole broken run: E2 82 41 becomes U+FFFD and "A".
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

} // namespace kivo
