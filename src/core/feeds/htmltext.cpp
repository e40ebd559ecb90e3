/*
 * Turns a piece of HTML into plain text in two passes. withoutMarkup() drops tags and comments and
 * folds white space, then decodeReferences() replaces references such as "&amp;" by their
 * characters. The order matters: "&lt;b&gt;" is still ordinary text while tags are dropped, and so
 * ends up as a visible "<b>". What cannot be read as a reference stays in the text as written.
 */
#include "htmltext.h"

#include <QHash>

#include <optional>

namespace kivo {

namespace {
// The named references of HTML 4 that titles use: Latin-1, typography, a few more.
const QHash<QString, char32_t> &namedReferences()
{
    // Built on the first call and shared from then on. Lookups respect letter case, which keeps
    // "Auml" (0xC4) and "auml" (0xE4) apart.
    static const QHash<QString, char32_t> table = [] {
        static const char *const latin1[] = {
            "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf",
            "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro",
            "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
            "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute",
            "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute",
            "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute",
            "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
            "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde",
            "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute",
            "ucirc", "uuml", "yacute", "thorn", "yuml"};
        QHash<QString, char32_t> t;
        // The position in latin1 is the code: "nbsp" gets 0xA0, "iexcl" 0xA1, and so on up to
        // "yuml" at 0xFF. A name added, removed or moved there shifts the codes of those after it.
        char32_t code = 0xA0;
        for (const char *name : latin1)
            t.insert(QString::fromLatin1(name), code++);
        const std::pair<const char *, char32_t> others[] = {
            {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''},
            {"OElig", 0x152}, {"oelig", 0x153}, {"Scaron", 0x160}, {"scaron", 0x161}, {"Yuml", 0x178},
            {"fnof", 0x192}, {"circ", 0x2C6}, {"tilde", 0x2DC}, {"ensp", 0x2002}, {"emsp", 0x2003},
            {"thinsp", 0x2009}, {"zwnj", 0x200C}, {"zwj", 0x200D}, {"lrm", 0x200E}, {"rlm", 0x200F},
            {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201A},
            {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"dagger", 0x2020}, {"Dagger", 0x2021},
            {"bull", 0x2022}, {"hellip", 0x2026}, {"permil", 0x2030}, {"prime", 0x2032}, {"lsaquo", 0x2039},
            {"rsaquo", 0x203A}, {"euro", 0x20AC}, {"trade", 0x2122}, {"larr", 0x2190}, {"rarr", 0x2192},
            {"minus", 0x2212}};
        for (const auto &[name, value] : others)
            t.insert(QString::fromLatin1(name), value);
        return t;
    }();
    return table;
}

bool isHtmlSpace(QChar c)
{
    // The no-break space is not in this set, so it is kept as a character and not folded.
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
    qsizetype start = tag.startsWith(u'/') ? 1 : 0;
    qsizetype end = start;
    // The name ends at the first other character, so "br/", "/p" and "p class=x" give "br", "p"
    // and "p". It is compared whole: "pre" does not match "p".
    while (end < tag.size() && (isAsciiLetter(tag[end]) || tag[end].isDigit()))
        ++end;
    const QStringView name = tag.mid(start, end - start);
    static const char16_t *const names[] = {u"br", u"p", u"div", u"li", u"tr", u"td", u"th", u"h1", u"h2",
                                            u"h3", u"h4", u"h5", u"h6", u"hr", u"ul", u"ol", u"blockquote"};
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
    // A blank is only noted here and written before the next visible character. Runs of spaces and
    // breaking tags thus give one blank, and none at the start or end: " a<br> b " becomes "a b".
    bool blankPending = false;
    auto blank = [&] { blankPending = true; };
    for (qsizetype i = 0; i < html.size();) {
        const QChar c = html[i];
        // A "<" before anything else is ordinary text, as in "3 < 5".
        if (c == u'<' && i + 1 < html.size()
            && (isAsciiLetter(html[i + 1]) || html[i + 1] == u'/' || html[i + 1] == u'!' || html[i + 1] == u'?')) {
            if (html.mid(i, 4) == u"<!--") {
                // The search starts behind the opening mark; a comment that is not closed swallows
                // the rest of the text.
                const qsizetype end = html.indexOf(u"-->", i + 4);
                i = end < 0 ? html.size() : end + 3;
                continue;
            }
            const qsizetype end = html.indexOf(u'>', i + 1);
            if (end < 0)
                break;   // a tag cut short hides the rest, as in a browser
            // Other tags leave no gap, so "<b>Wor</b>t" gives "Wort".
            if (breaksText(html.mid(i + 1, end - i - 1)))
                blank();
            i = end + 1;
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

// The character a reference names, or nothing.
std::optional<char32_t> referenced(QStringView name)
{
    if (name.startsWith(u'#')) {
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const QStringView digits = name.mid(hex ? 2 : 1);
        // Eight digits fit in 32 bits in either base; a longer reference stays as text.
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        bool ok = false;
        const uint value = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok)
            return std::nullopt;
        // As a browser does: nothing and what Unicode cannot hold become the replacement character.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return U'\uFFFD';
        return char32_t(value);
    }
    const auto found = namedReferences().constFind(name.toString());
    if (found == namedReferences().constEnd())
        return std::nullopt;
    return *found;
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
            // The name must have 1 to 32 characters, so "&;" and an "&" with its next semicolon
            // far away stay as they are.
            if (semicolon > i + 1 && semicolon - i <= 33) {
                if (const std::optional<char32_t> code = referenced(QStringView(text).mid(i + 1, semicolon - i - 1))) {
                    const char32_t c = *code;
                    // A code above 0xFFFF becomes two UTF-16 units, which a single QChar could not
                    // hold.
                    out.append(QString::fromUcs4(&c, 1));
                    // Going on behind the semicolon means a result is not decoded again:
                    // "&amp;lt;" gives "&lt;", not "<".
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        // Only the "&" itself is passed over, so a reference further on is still found: "&x&amp;"
        // gives "&x&".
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
