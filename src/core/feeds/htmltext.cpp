/*
 * Reduces HTML to text in two passes: withoutMarkup() removes tags and folds white space, then
 * decodeReferences() replaces character references. The order matters: decoded first, "&lt;b&gt;"
 * would become a tag and vanish. It also means that a blank written as a reference is not folded.
 */
#include "htmltext.h"
#include "htmlentities.h"

#include <optional>

namespace kivo {

namespace {
bool isHtmlSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Tags whose edge a browser shows as a break between words.
bool breaksText(QStringView tag)
{
    // Closing tags count too, and the name ends before attributes or a slash: "/p" gives "p",
    // "br/" gives "br".
    qsizetype start = tag.startsWith(u'/') ? 1 : 0;
    qsizetype end = start;
    while (end < tag.size() && (isAsciiLetter(tag[end]) || tag[end].isDigit()))
        ++end;
    const QStringView name = tag.mid(start, end - start);
    static const char16_t *const names[] = {u"br", u"p",  u"div", u"li", u"tr", u"td", u"th", u"h1",        u"h2",
                                            u"h3", u"h4", u"h5",  u"h6", u"hr", u"ul", u"ol", u"blockquote"};
    for (const char16_t *n : names) {
        if (name.compare(QStringView(n), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Drops tags and comments and folds white space; references stay as they are.
QString withoutMarkup(QStringView html)
{
    QString out;
    out.reserve(html.size());
    // A blank is only noted here and written before the next visible character. So "<p>One</p>
    // <p>Two</p>" gives "One Two", with no blank at either end.
    bool blankPending = false;
    auto blank = [&] { blankPending = true; };
    for (qsizetype i = 0; i < html.size();) {
        const QChar c = html[i];
        // A "<" followed by anything else is text, so "a < b" keeps its sign.
        if (c == u'<' && i + 1 < html.size()
            && (isAsciiLetter(html[i + 1]) || html[i + 1] == u'/' || html[i + 1] == u'!' || html[i + 1] == u'?')) {
            // Comments need their own search, because a ">" inside one does not end it. An
            // unclosed comment hides the rest.
            if (html.mid(i, 4) == u"<!--") {
                const qsizetype end = html.indexOf(u"-->", i + 4);
                i = end < 0 ? html.size() : end + 3;
                continue;
            }
            const qsizetype end = html.indexOf(u'>', i + 1);
            if (end < 0)
                break; // a tag cut short hides the rest, as in a browser
            const QStringView tag = html.mid(i + 1, end - i - 1);
            if (breaksText(tag))
                blank();
            i = end + 1;
            // What a script or a style holds is never shown.
            for (const char16_t *hidden : {u"script", u"style"}) {
                const QStringView name(hidden);
                // The character after the name must not be a letter, or a tag such as "styled"
                // would count as "style".
                if (tag.size() >= name.size() && tag.left(name.size()).compare(name, Qt::CaseInsensitive) == 0
                    && (tag.size() == name.size() || !isAsciiLetter(tag[name.size()]))) {
                    // Jumping straight to the closing tag keeps a "<" inside the script or style
                    // from being read as markup. Without a closing tag the rest is dropped.
                    const qsizetype close = html.indexOf(QStringLiteral("</") + name.toString(), i,
                                                         Qt::CaseInsensitive);
                    const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(u'>', close);
                    i = closeEnd < 0 ? html.size() : closeEnd + 1;
                    blank();
                }
            }
            continue;
        }
        if (isHtmlSpace(c)) {
            blank();
            ++i;
            continue;
        }
        if (blankPending && !out.isEmpty())
            out.append(u' ');
        blankPending = false;
        out.append(c);
        ++i;
    }
    return out;
}

// The text a reference names, or nothing.
std::optional<QString> referenced(QStringView name)
{
    if (name.startsWith(u'#')) {
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const QStringView digits = name.mid(hex ? 2 : 1);
        // Eight digits fit a 32-bit uint even in hexadecimal, so the conversion cannot overflow.
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        bool ok = false;
        const uint value = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok)
            return std::nullopt;
        // As a browser does: nothing and what Unicode cannot hold become the replacement character.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return QString(QChar(0xFFFD));
        const char32_t code = value;
        return QString::fromUcs4(&code, 1);
    }
    QString text = htmlEntityText(name);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString decodeReferences(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'&') {
            const qsizetype semicolon = text.indexOf(u';', i + 1);
            // Rejects a missing semicolon (-1) and the empty "&;", and limits the name to 32
            // characters.
            if (semicolon > i + 1 && semicolon - i <= 33) {
                if (const std::optional<QString> named = referenced(QStringView(text).mid(i + 1, semicolon - i - 1))) {
                    out.append(*named);
                    // Continuing behind the semicolon decodes each reference just once: "&amp;lt;"
                    // becomes "&lt;", not "<".
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        // An "&" that starts no known reference stays as written. Only that one character is
        // passed, so a real reference before the same semicolon is still found: "&x &amp;" gives
        // "&x &".
        out.append(text[i]);
        ++i;
    }
    return out;
}
} // namespace

QString plainTextFromHtml(QStringView html)
{
    return decodeReferences(withoutMarkup(html));
}

} // namespace kivo
