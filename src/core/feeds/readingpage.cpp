/*
 * Decodes a downloaded page to text, names the publisher behind an address and builds the HTML
 * page that shows an extracted article. publisherName() compares the address with the configured
 * hosts and leaves every other host to shownHost(). The functions share no state. readingPage()
 * escapes the title, author line, publisher and link itself, but inserts the article's body as it
 * is, so the body must already be cleared HTML.
 */
#include "readingpage.h"

#include "headline.h"

#include <QStringDecoder>

#include <optional>

namespace kivo {

namespace {

// "host" or "host:port" of a configured host, which may name its scheme.
QString authorityOf(const QString &configured)
{
    QString host = configured.trimmed().toLower();
    const qsizetype scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        host = host.mid(scheme + 3);
    const qsizetype slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        host.truncate(slash);
    return host;
}

QString authorityOf(const QUrl &url)
{
    // QUrl::port() is -1 when the address names no port. A port counts as it is written, so
    // "host:443" and "host" differ even for https.
    const QString host = url.host().toLower();
    return url.port() < 0 ? host : host + QLatin1Char(':') + QString::number(url.port());
}

// The part of a charset that QStringDecoder knows; the Western Windows and ISO
// pages are read as Latin-1, which they nearly are.
QStringDecoder decoderNamed(const QByteArray &name)
{
    // An invalid decoder tells decodePage() that the name is missing or unknown. Latin-1 steps in
    // only where Qt has no decoder of that name; the bytes 0x80 to 0x9F, among them the euro sign
    // of windows-1252, then become control characters.
    const QByteArray lowered = name.trimmed().toLower();
    if (lowered.isEmpty())
        return QStringDecoder();
    QStringDecoder decoder(lowered.constData());
    if (decoder.isValid())
        return decoder;
    if (lowered == "windows-1252" || lowered == "cp1252" || lowered.startsWith("iso-8859-") || lowered == "us-ascii")
        return QStringDecoder(QStringDecoder::Latin1);
    return QStringDecoder();
}

// The parameter's name is matched in any case and one pair of quotes is removed: text/html;
// Charset="UTF-8" gives UTF-8. The first charset wins, and without one the result is empty.
QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.toLower().startsWith("charset=")) {
            QByteArray value = trimmed.mid(8).trimmed();
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return QByteArray();
}

} // namespace

QString publisherName(const QString &address, const FeedEndpoints &endpoints)
{
    const QUrl url(addressForLink(trimControl(address)));
    const QString authority = authorityOf(url);
    if (!authority.isEmpty()) {
        const QString path = url.path();
        if (authority == authorityOf(endpoints.HeiseHost)) {
            // The closing slash belongs to the test: "/security/news" is Heise Security, while a
            // bare "/security" falls through to Heise Online.
            if (path.startsWith(QLatin1String("/security/")))
                return QStringLiteral("Heise Security");
            if (path.startsWith(QLatin1String("/mobil/")))
                return QStringLiteral("Heise Mobil");
            return QStringLiteral("Heise Online");
        }
        if (authority == authorityOf(endpoints.GolemHost))
            return QStringLiteral("Golem");
        if (authority == authorityOf(endpoints.PcweltHost))
            return QStringLiteral("PCWelt");
        if (authority == authorityOf(endpoints.CbaseHost))
            return QStringLiteral("Computerbase");
    }
    return shownHost(url.host());
}

QString shownHost(const QString &host)
{
    // Judged as it reads, whatever form the address gave.
    const QByteArray ace = QUrl::toAce(host, QUrl::IgnoreIDNWhitelist);
    // Encoding and decoding again gives one form for a host written in Unicode or as "xn--...". A
    // host that cannot be encoded is judged in lower case as it came.
    QString name = ace.isEmpty() ? host.toLower() : QUrl::fromAce(ace, QUrl::IgnoreIDNWhitelist);
    if (name.startsWith(QLatin1String("www.")))
        name = name.mid(4);
    // The script of the letters seen so far. Script_Unknown marks a refused name; a host without
    // letters leaves this empty, which also differs from Script_Unknown, so it is shown as it is.
    std::optional<QChar::Script> script;
    for (const char32_t c : name.toUcs4()) {
        QChar::Script own;
        if (c < 0x80) {
            if (!QChar::isLetter(c))
                continue; // digits, hyphens, dots
            own = QChar::Script_Latin;
        } else {
            own = QChar::script(c);
            // Beyond ASCII only letters (and their marks) of a script of their own.
            if ((!QChar::isLetter(c) && !QChar::isMark(c)) || own == QChar::Script_Common
                || own == QChar::Script_Inherited || own == QChar::Script_Unknown) {
                script = QChar::Script_Unknown;
                break;
            }
        }
        // The whole host is judged at once, its top-level domain included: Cyrillic letters before
        // ".com" mix two scripts and lead to the ASCII form.
        if (script && *script != own) {
            script = QChar::Script_Unknown;
            break;
        }
        script = own;
    }
    if (script != QChar::Script_Unknown)
        return name;
    const QString ascii = QString::fromLatin1(QUrl::toAce(name, QUrl::IgnoreIDNWhitelist));
    return ascii.isEmpty() ? QString::fromLatin1(ace) : ascii;
}

QString publisherCredit(const QString &publisher)
{
    return QStringLiteral("         - Meldung \u00A9 by ") + publisher;
}

QString decodePage(const QByteArray &page, const QByteArray &contentType)
{
    // The server's charset goes before anything the page says. decoderForHtml() falls back to
    // UTF-8 when it finds no charset and is invalid only when the page names one Qt does not
    // support; Latin-1 then gives every byte some character.
    QStringDecoder decoder = decoderNamed(charsetOf(contentType));
    if (!decoder.isValid()) {
        decoder = QStringDecoder::decoderForHtml(page);
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::Latin1);
    }
    return decoder.decode(page);
}

// These rules repeat selectors of the light style with equal weight, so they win only by standing
// after it. The class names must match those that readingPage() writes.
QString darkPageStyle()
{
    // The engine never tells a page the desktop's dark mode: the page is
    // told by the program, which follows its own palette.
    return QStringLiteral(
        ":root { color-scheme: dark; }\n"
        "body { color: #e6e6e6; background: #1e1e1e; }\n"
        ".kivo-quelle, .kivo-autor, figcaption { color: #aaa; } .kivo-quelle { border-bottom-color: #444; }\n"
        "a { color: #7ab7ff; } a:visited { color: #c19cff; }\n"
        "blockquote { border-left-color: #555; color: #cfcfcf; }\n");
}

QByteArray readingPage(const ReadableArticle &article, const QString &publisher, const QUrl &original,
                       PageScheme scheme)
{
    // White space is collapsed before escaping, so an author line of blanks alone ends up empty
    // and gets no paragraph below. Escaping also covers the double quote, which lets the link
    // stand in the href attribute: "?a=1&b=2" is written as "?a=1&amp;b=2".
    const QString title = article.title.simplified().toHtmlEscaped();
    const QString byline = article.byline.simplified().toHtmlEscaped();
    const QString link = QString::fromLatin1(original.toEncoded()).toHtmlEscaped();
    QString page;
    page.reserve(article.content.size() + 4096);
    // The policy governs only what follows its meta element, so it must stay ahead of the style
    // and the article. 'unsafe-inline' for styles is needed for the page's own style element.
    page += QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
        // Pictures and styles only: no script, plug-in, frame, form or font of
        // the publisher's, whatever the article's body holds.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src http: https: data:; "
        "media-src http: https:; style-src 'unsafe-inline'; script-src 'none'; object-src 'none'; frame-src 'none'; "
        "form-action 'none'; base-uri 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n<title>");
    page += title;
    page += QStringLiteral(
        "</title>\n<style>\n"
        "body { font: 18px/1.6 \"DejaVu Serif\", \"Liberation Serif\", serif; max-width: 40em; margin: 1.5em auto;"
        " padding: 0 1.2em; color: #1b1b1b; background: #fdfdfb; }\n"
        "header, figcaption, .kivo-quelle { font-family: \"DejaVu Sans\", \"Liberation Sans\", sans-serif; }\n"
        ".kivo-quelle { font-size: 14px; color: #555; border-bottom: 1px solid #ddd; padding-bottom: .5em; }\n"
        "h1 { font-size: 1.7em; line-height: 1.25; margin: .4em 0; }\n"
        ".kivo-autor { color: #555; font-size: 15px; margin-top: 0; }\n"
        "img, video, picture { max-width: 100%; height: auto; }\n"
        "figure { margin: 1.2em 0; } figcaption { font-size: 14px; color: #555; }\n"
        "a { color: #0b57a4; } pre { overflow-x: auto; }\n"
        "blockquote { margin-left: 0; padding-left: 1em; border-left: 3px solid #ccc; color: #333; }\n"
        "@media (prefers-color-scheme: dark) { body { color: #e6e6e6; background: #1e1e1e; }"
        " .kivo-quelle, .kivo-autor, figcaption { color: #aaa; } a { color: #7ab7ff; } }\n");
    // Added inside the same style element, after the light rules and the media query, so that the
    // dark colours hold even when the engine reports a light desktop.
    if (scheme == PageScheme::Dark)
        page += darkPageStyle();
    page += QStringLiteral("</style>\n</head><body>\n<header>\n<p class=\"kivo-quelle\">");
    page += publisher.toHtmlEscaped();
    page += QStringLiteral(" \u00B7 <a href=\"");
    page += link;
    page += QStringLiteral("\">Zum Originalartikel</a></p>\n<h1>");
    page += title;
    page += QStringLiteral("</h1>\n");
    if (!byline.isEmpty())
        page += QStringLiteral("<p class=\"kivo-autor\">") + byline + QStringLiteral("</p>\n");
    page += QStringLiteral("</header>\n<article>\n");
    // The only part inserted without escaping, because it is markup.
    page += article.content;
    page += QStringLiteral("\n</article>\n</body></html>\n");
    // The encoding must agree with the charset declared in the head.
    return page.toUtf8();
}

} // namespace kivo
