#include "browserview.h"

#include "feeds/headline.h"
#include "kit/german.h"

#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kivo {

BrowserView::BrowserView(QWidget *parent)
    : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("browser"));
    // The article file is a page from the network written to disk: it may load
    // the publisher's pictures, but never read the user's other files.
    QWebEngineSettings *s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    // German pages where the publisher has them.
    page()->profile()->setHttpAcceptLanguage(QString::fromLatin1(German::AcceptLanguage));
    // The article file runs no script, whatever it holds; the web pages
    // opened from it, or instead of it, run theirs.
    connect(page(), &QWebEnginePage::navigationRequested, this, [this](const QWebEngineNavigationRequest &request) {
        if (request.isMainFrame())
            settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, !request.url().isLocalFile());
    });
}

bool BrowserView::Navigate(const QString &address)
{
    const QUrl url = webAddressForLink(address);
    if (!url.isValid())
        return false;
    m_notice = false;
    load(url);
    return true;
}

void BrowserView::showArticleFile(const QString &path)
{
    m_notice = false;
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    load(QUrl::fromLocalFile(path));
}

void BrowserView::showNotice(const QString &title, const QString &text)
{
    m_notice = true;
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    const QString html = QStringLiteral(
                             "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>%1</title>"
                             "<style>body{font-family:sans-serif;color:#333;background:#f4f4f4;margin:3em 2em}"
                             "h1{font-size:1.4em;color:#008484}p{font-size:1em}</style></head>"
                             "<body><h1>%1</h1><p>%2</p></body></html>")
                             .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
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
