#include "headline.h"

namespace kivo {

namespace {
struct SchemeHit
{
    qsizetype pos = -1;
    bool https = false;
};

// True when text[from, from + word.size()) equals the lower-case ASCII word,
// case ignored as QString's case-insensitive search ignores it.
bool foldedEquals(const QString &text, qsizetype from, QLatin1String word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (text.at(from + i).toCaseFolded() != QLatin1Char(word.at(i)))
            return false;
    }
    return true;
}

// The first "http://" or "https://", case ignored. Every such word ends in
// "://", so only those places are looked at: a refresh cuts thousands of
// titles and links, and most hold no address at all.
SchemeHit findScheme(const QString &text)
{
    for (qsizetype at = text.indexOf(QLatin1String("://")); at >= 0; at = text.indexOf(QLatin1String("://"), at + 1)) {
        if (at >= 5 && foldedEquals(text, at - 5, QLatin1String("https")))
            return {at - 5, true};
        if (at >= 4 && foldedEquals(text, at - 4, QLatin1String("http")))
            return {at - 4, false};
    }
    return {-1, false};
}
} // namespace

QString trimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString boundTitle(const QString &title)
{
    if (title.size() <= MaxTitleLength)
        return title;
    // Room for the "…"; the character at `cut` is the first one left out.
    qsizetype cut = MaxTitleLength - 1;
    if (title.at(cut).isLowSurrogate())
        --cut;
    for (qsizetype blank = cut; blank >= MaxTitleLength / 2; --blank) {
        if (title.at(blank).unicode() <= 32 || title.at(blank).isSpace()) {
            cut = blank;
            break;
        }
    }
    return trimControl(title.left(cut)) + QChar(0x2026);
}

QString cutTitle(const QString &text)
{
    const SchemeHit hit = findScheme(text);
    return trimControl(hit.pos < 0 ? text : text.left(hit.pos));
}

QString cutLink(const QString &text)
{
    const SchemeHit hit = findScheme(text);
    if (hit.pos < 0)
        return QString();
    if (hit.https)
        return trimControl(text.mid(hit.pos));
    return trimControl(text.mid(hit.pos + 7));
}

QString addressForLink(const QString &link)
{
    const QString trimmed = trimControl(link);
    if (trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return trimmed;
    return QStringLiteral("http://") + trimmed;
}

QUrl webAddressForLink(const QString &link)
{
    const QString trimmed = trimControl(link);
    if (trimmed.isEmpty())
        return QUrl();
    // A link that names a scheme of its own ("file://...") must name a web one.
    const qsizetype firstSlash = trimmed.indexOf(QLatin1Char('/'));
    const bool web = trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                     || trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!web && firstSlash > 0 && trimmed.at(firstSlash - 1) == QLatin1Char(':'))
        return QUrl();
    const QUrl url(addressForLink(trimmed));
    const QString scheme = url.scheme().toLower();
    // A name in front of the host ("mailto:a@b", "user@host") is no article address.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

namespace {
bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Whether the address, without its scheme, is one that any URL parser takes
// as it stands: a host of plain labels (letters, digits, inner hyphens, no
// international ones), no port, then nothing or a path of characters that
// need no escaping, with well-formed escapes and one fragment at most.
// False says nothing: the address may still be a good one.
bool isPlainWebAddress(QStringView rest)
{
    qsizetype pos = 0;
    const qsizetype size = rest.size();
    // The host, label by label. A last label of digits alone makes it an IP
    // address, which has rules of its own.
    bool digitsOnly = false;
    for (;;) {
        const qsizetype start = pos;
        digitsOnly = true;
        while (pos < size && (isAsciiAlnum(rest[pos]) || rest[pos] == u'-')) {
            digitsOnly = digitsOnly && rest[pos].isDigit();
            ++pos;
        }
        const qsizetype length = pos - start;
        if (length == 0 || length > 63 || rest[start] == u'-' || rest[pos - 1] == u'-')
            return false;
        if (length >= 4 && rest.mid(start, 4).compare(u"xn--", Qt::CaseInsensitive) == 0)
            return false;
        if (pos < size && rest[pos] == u'.') {
            ++pos;
            continue;
        }
        break;
    }
    if (digitsOnly)
        return false;
    if (pos == size)
        return true;
    if (rest[pos] != u'/')
        return false;
    bool fragment = false;
    for (++pos; pos < size; ++pos) {
        const QChar c = rest[pos];
        if (isAsciiAlnum(c))
            continue;
        switch (c.unicode()) {
        case u'-':
        case u'.':
        case u'_':
        case u'~':
        case u'!':
        case u'$':
        case u'&':
        case u'\'':
        case u'(':
        case u')':
        case u'*':
        case u'+':
        case u',':
        case u';':
        case u'=':
        case u':':
        case u'@':
        case u'/':
        case u'?':
            continue;
        case u'#':
            if (fragment)
                return false;
            fragment = true;
            continue;
        case u'%':
            if (pos + 2 >= size || !isHexDigit(rest[pos + 1]) || !isHexDigit(rest[pos + 2]))
                return false;
            pos += 2;
            continue;
        default:
            return false;
        }
    }
    return true;
}
} // namespace

bool isWebLink(const QString &link)
{
    const QString trimmed = trimControl(link);
    QStringView rest(trimmed);
    if (rest.startsWith(u"http://", Qt::CaseInsensitive))
        rest = rest.mid(7);
    else if (rest.startsWith(u"https://", Qt::CaseInsensitive))
        rest = rest.mid(8);
    return isPlainWebAddress(rest) || webAddressForLink(link).isValid();
}

} // namespace kivo

namespace kivo {
bool containsIgnoringCase(const QStringList &list, const QString &text)
{
    return list.contains(text, Qt::CaseInsensitive);
}
} // namespace kivo
