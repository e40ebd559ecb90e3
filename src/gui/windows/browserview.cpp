/*
 * Shows web pages, the article file or a built-in notice in one web view, and decides for each
 * main-frame navigation whether scripts may run. Navigate, showArticleFile and showNotice each set
 * m_notice before they load, and showsNothing reads it to tell an empty pane from a page in use.
 * The no-network message and the dark background rely on that answer, so they leave a page being
 * read alone. The notice keeps its title and text, so that it can be built again when the colours
 * change.
 */
#include "browserview.h"

#include "feeds/headline.h"
#include "feeds/refreshcycle.h"
#include "kit/german.h"

#include <QColor>

#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kivo {

BrowserView::BrowserView(QWidget *parent)
    : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("browser"));
    setAccessibleName(QStringLiteral("Artikelansicht"));
    // The article file is a page from the network written to disk: it may load
    // the publisher's pictures, but never read the user's other files.
    QWebEngineSettings *s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    // German pages where the publisher has them.
    page()->profile()->setHttpAcceptLanguage(QString::fromLatin1(German::AcceptLanguage));
    // The article file and the notice run no script, whatever they hold; the
    // web pages opened from them, or instead of them, run theirs unless the
    // settings switch page scripts off.
    connect(page(), &QWebEnginePage::navigationRequested, this, [this](const QWebEngineNavigationRequest &request) {
        // Frames inside a page neither change the script setting nor count as a followed link.
        if (!request.isMainFrame())
            return;
        const QString scheme = request.url().scheme();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        // Worked out anew at each main-frame navigation, so a change through setPageScripts
        // applies from the next one on. Any scheme but http and https switches scripts off.
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, m_pageScripts && web);
        switch (request.navigationType()) {
        case QWebEngineNavigationRequest::TypedNavigation:
        case QWebEngineNavigationRequest::ReloadNavigation:
        case QWebEngineNavigationRequest::RedirectNavigation:
            break;
        // Besides clicked links, this covers submitted forms and moves back or forward in the
        // history.
        default:
            emit linkFollowed();
        }
    });
}

// A notice counts as nothing shown, so a later call replaces an earlier notice and its time of the
// next try.
void BrowserView::showNoNetwork(const std::optional<QTime> &nextTry)
{
    if (!showsNothing())
        return;
    const QString when = nextTry ? QStringLiteral("Nächster Versuch um %1 oder sobald das Netzwerk wieder da ist.")
                                       .arg(statusTimeText(*nextTry))
                                 : QStringLiteral("Die automatische Aktualisierung ist aus. Sobald das Netzwerk wieder "
                                                  "da ist, werden die Meldungen geladen.");
    showNotice(QStringLiteral("Keine Netzwerkverbindung"),
               QStringLiteral("Die Meldungen können gerade nicht geladen werden. ") + when);
}

void BrowserView::setDarkPages(bool dark)
{
    if (dark == m_dark)
        return;
    // The notice has its colours written into its HTML and must be built again; an empty pane
    // needs only the background. With any other page on show the value is just kept for the next
    // notice.
    m_dark = dark;
    if (m_notice)
        renderNotice();
    else if (showsNothing())
        page()->setBackgroundColor(m_dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white));
}

bool BrowserView::Navigate(const QString &address)
{
    const QUrl url = webAddressForLink(address);
    if (!url.isValid())
        return false;
    // Cleared only once the address has proved valid: a refused address leaves the notice on show
    // and still known as one.
    m_notice = false;
    // A page that sets no colours of its own is written for white.
    page()->setBackgroundColor(Qt::white);
    load(url);
    return true;
}

void BrowserView::showArticleFile(const QString &path)
{
    m_notice = false;
    page()->setBackgroundColor(Qt::white);
    // Set before load(), so that the setting left by an earlier web page does not carry over to
    // the article.
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    load(QUrl::fromLocalFile(path));
}

void BrowserView::showNotice(const QString &title, const QString &text)
{
    m_notice = true;
    m_noticeTitle = title;
    m_noticeText = text;
    renderNotice();
}

void BrowserView::renderNotice()
{
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page()->setBackgroundColor(m_dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf4, 0xf4, 0xf4));
    const QString colours = m_dark ? QStringLiteral(":root{color-scheme:dark}body{color:#e0e0e0;background:#1e1e1e}"
                                                    "h1{color:#5fd0d0}")
                                   : QStringLiteral("body{color:#333;background:#f4f4f4}h1{color:#008484}");
    // The three texts go in with a single arg() call, which does not search inserted text again: a
    // "%2" within the title stays as it is. Title and text are escaped, so markup in them shows as
    // plain characters.
    const QString html = QStringLiteral(
                             "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>%1</title>"
                             "<style>body{font-family:sans-serif;margin:3em 2em}h1{font-size:1.4em}p{font-size:1em}"
                             "%3</style></head>"
                             "<body><h1>%1</h1><p>%2</p></body></html>")
                             .arg(m_noticeTitle.toHtmlEscaped(), m_noticeText.toHtmlEscaped(), colours);
    setHtml(html);
}

bool BrowserView::showsNothing() const
{
    if (m_notice)
        return true;
    const QUrl shown = url();
    return shown.isEmpty() || shown == QUrl(QStringLiteral("about:blank"));
}

} // namespace kivo
