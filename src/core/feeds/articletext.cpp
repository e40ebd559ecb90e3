/*
 * Cuts a downloaded news page down to its article and makes the addresses in it absolute. render()
 * splits the page into lines and, for each code that pageCodes() finds in the URL, cuts the block
 * and then rewrites addresses in what is left. The page is handled as bytes throughout and not
 * decoded, so its encoding survives. The HTML is filled in only when the URL gave at least one
 * code.
 */
#include "articletext.h"

#include "headline.h"

namespace kivo {

namespace {

QByteArray asciiLower(const QByteArray &text)
{
    // Changes single bytes in place, so the length stays the same and an offset found in the
    // lowered copy also fits the original line.
    QByteArray lowered = text;
    for (char &c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
    return lowered;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// "scheme:" as in http:, data:, mailto:, javascript:.
bool hasScheme(const QByteArray &address)
{
    if (address.isEmpty() || !isAsciiLetter(address.at(0)))
        return false;
    // The colon must come before any character a scheme cannot hold: "news/a:b" stops at the slash
    // and counts as relative.
    for (qsizetype i = 1; i < address.size(); ++i) {
        const char c = address.at(i);
        if (c == ':')
            return true;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// QUrl works on text, the address may hold bytes of any encoding. Every '%'
// and every byte outside printable ASCII is escaped before resolving; as each
// '%' in the result then stems from an escape, decoding all of them gives the
// original bytes back.
QByteArray escapeForResolving(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray escaped;
    escaped.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // "a%20b" becomes "a%2520b" and the byte 0xE4 becomes "%E4".
        if (u == '%' || u <= 0x20 || u >= 0x7F) {
            escaped += '%';
            escaped += hex[u >> 4];
            escaped += hex[u & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QByteArray resolveRelative(const QByteArray &address, const QUrl &pageUrl)
{
    QByteArray base = pageUrl.toEncoded();
    // The page address needs the same treatment, or the final decoding would also undo its own
    // escapes: "%20" goes in as "%2520" and comes out as "%20" again.
    base.replace('%', QByteArrayLiteral("%25"));
    const QUrl resolved = QUrl::fromEncoded(base).resolved(QUrl::fromEncoded(escapeForResolving(address)));
    return QByteArray::fromPercentEncoding(resolved.toEncoded());
}

QByteArray absoluteAddress(const QByteArray &address, const QByteArray &root, const QUrl &pageUrl)
{
    if (address.isEmpty() || address.startsWith('#') || hasScheme(address))
        return address;
    // Has to be tested before the single slash, which would take "//host/x" for a path on this
    // site.
    if (address.startsWith("//"))
        return QByteArrayLiteral("http:") + address;
    // The root already ends in a slash, so the address gives up its own.
    if (address.startsWith('/'))
        return root + address.mid(1);
    return resolveRelative(address, pageUrl);
}

} // namespace

ArticleText::ArticleText(const QString &heiseHost, const QString &golemHost)
    : m_heiseHost(heiseHost)
    , m_golemHost(golemHost)
{
    // The order counts: cutToArticleBlock() goes through the whole table, and a later rule that
    // fits replaces the credit of an earlier one.
    m_sites = {
        {heiseHost + QStringLiteral("/security/"), QByteArrayLiteral("<!-- Text -->"),
         QByteArrayLiteral("<!-- news-steuerung anfang -->"),
         QStringLiteral("         - Meldung \u00A9 by Heise Security")},
        {heiseHost + QStringLiteral("/mobil/"), QByteArrayLiteral("<HEISETEXT>"), QByteArrayLiteral("</HEISETEXT>"),
         QStringLiteral("         - Meldung \u00A9 by Heise Mobil")},
        {heiseHost + QStringLiteral("/newsticker/meldung"), QByteArrayLiteral("<!-- Meldung -->"),
         QByteArrayLiteral("</HEISETEXT>"), QStringLiteral("         - Meldung \u00A9 by Heise Online")},
        {golemHost, QByteArrayLiteral("<h3 class=\"artikelhead\">"), QByteArrayLiteral("<!-- KOMMENTARE -->"),
         QStringLiteral("         - Meldung \u00A9 by Golem")},
    };
}

const QList<SiteRule> &ArticleText::siteTable() const
{
    return m_sites;
}

QList<QByteArray> ArticleText::splitLines(const QByteArray &page)
{
    QList<QByteArray> lines;
    const qsizetype size = page.size();
    qsizetype begin = 0;
    qsizetype i = 0;
    while (i < size) {
        const char c = page.at(i);
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.append(page.mid(begin, i - begin));
        ++i;
        // CR LF is one line end, while a lone CR or LF is one as well; "\n\r" therefore yields an
        // extra empty line.
        if (c == '\r' && i < size && page.at(i) == '\n')
            ++i;
        begin = i;
    }
    if (begin < size)
        lines.append(page.mid(begin));
    return lines;
}

QByteArray ArticleText::joinCrLf(const QList<QByteArray> &lines)
{
    QByteArray joined;
    qsizetype total = 0;
    for (const QByteArray &line : lines)
        total += line.size() + 2;
    joined.reserve(total);
    for (const QByteArray &line : lines) {
        joined += line;
        joined += "\r\n";
    }
    return joined;
}

QList<QChar> ArticleText::pageCodes(const QString &url)
{
    QList<QChar> codes;
    // The names are looked for anywhere in the URL and in lower case only. A URL holding two of
    // them gets two codes, and render() then makes two passes.
    if (url.contains(QLatin1String("heise")))
        codes.append(QLatin1Char('r'));
    if (url.contains(QLatin1String("golem")))
        codes.append(QLatin1Char('g'));
    if (url.contains(QLatin1String("pcwelt")))
        codes.append(QLatin1Char('p'));
    if (url.contains(QLatin1String("computerbase")))
        codes.append(QLatin1Char('c'));
    return codes;
}

QString ArticleText::cutToArticleBlock(QList<QByteArray> &lines, const QString &url) const
{
    QString credit;
    for (const SiteRule &site : m_sites) {
        // An unset host would otherwise match every link.
        if (site.pattern.isEmpty() || !url.contains(site.pattern))
            continue;
        // Compares whole lines, so a marker that is indented or shares its line with other text is
        // not found.
        const qsizetype first = lines.indexOf(site.firstMarker);
        if (first < 0)
            continue;
        const qsizetype last = lines.lastIndexOf(site.lastMarker);
        // Also covers a missing end marker, where last is -1. With first 10 and last 40, 31 lines
        // remain, both markers included; the same rule can thus run again without changing
        // anything.
        if (last < first)
            continue;
        lines = lines.mid(first, last - first + 1);
        credit = site.credit;
    }
    return credit;
}

void ArticleText::rewrite(QList<QByteArray> &lines, QChar pageCode, const QString &pageUrl) const
{
    QByteArray opener;
    bool caseInsensitive = false;
    QByteArray root;
    if (pageCode == QLatin1Char('r')) {
        opener = QByteArrayLiteral("<img src =");
        root = heiseRoot();
    } else if (pageCode == QLatin1Char('g')) {
        opener = QByteArrayLiteral("href=\"");
        caseInsensitive = true;
        root = golemRoot();
    } else {
        // The codes 'p' and 'c' keep their addresses as they are.
        return;
    }
    const QUrl base(addressForLink(pageUrl));
    for (QByteArray &line : lines)
        line = makeAddressesAbsolute(line, opener, caseInsensitive, root, base);
}

QByteArray ArticleText::heiseRoot() const
{
    return QByteArrayLiteral("http://") + m_heiseHost.toUtf8() + '/';
}

QByteArray ArticleText::golemRoot() const
{
    return QByteArrayLiteral("http://") + m_golemHost.toUtf8() + '/';
}

QByteArray makeAddressesAbsolute(const QByteArray &line, const QByteArray &opener, bool caseInsensitiveOpener,
                                 const QByteArray &root, const QUrl &pageUrl)
{
    // An empty opener would be found again at the end of the line without moving on, and the loop
    // below would not finish.
    if (opener.isEmpty())
        return line;
    const QByteArray haystack = caseInsensitiveOpener ? asciiLower(line) : line;
    const QByteArray needle = caseInsensitiveOpener ? asciiLower(opener) : opener;
    // An opener ending in a quote has already opened the address, so that same quote must close
    // it. Otherwise the quote, if there is one, is looked for after the opener.
    const char openerQuote = opener.back() == '"' || opener.back() == '\'' ? opener.back() : '\0';
    const qsizetype size = line.size();

    qsizetype hit = haystack.indexOf(needle);
    if (hit < 0)
        return line;
    QByteArray result;
    qsizetype copied = 0;
    while (hit >= 0) {
        qsizetype start = hit + needle.size();
        char quote = openerQuote;
        if (quote == '\0') {
            while (start < size && isBlank(line.at(start)))
                ++start;
            if (start < size && (line.at(start) == '"' || line.at(start) == '\'')) {
                quote = line.at(start);
                ++start;
            }
        }
        qsizetype end = start;
        if (quote != '\0') {
            end = line.indexOf(quote, start);
            // Without a closing quote on this line, the rest of the line is taken as the address.
            if (end < 0)
                end = size;
        } else {
            while (end < size && !isBlank(line.at(end)) && line.at(end) != '>')
                ++end;
        }
        // Copies everything up to the address, opening quote included; the closing quote goes out
        // with the next piece or the tail.
        result += line.mid(copied, start - copied);
        result += absoluteAddress(line.mid(start, end - start), root, pageUrl);
        copied = end;
        hit = haystack.indexOf(needle, end);
    }
    result += line.mid(copied);
    return result;
}

ArticlePage ArticleText::render(const QString &url, const QByteArray &page) const
{
    ArticlePage out;
    QList<QByteArray> lines = splitLines(page);
    const QString address = addressForLink(url);
    for (QChar code : pageCodes(url)) {
        const QString credit = cutToArticleBlock(lines, url);
        // A pass in which no rule fits leaves the credit of an earlier pass standing.
        if (!credit.isEmpty())
            out.credit = credit;
        rewrite(lines, code, address);
        out.shown = true;
    }
    if (out.shown)
        out.html = joinCrLf(lines);
    return out;
}

} // namespace kivo
