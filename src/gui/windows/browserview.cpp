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
    load(url);
    return true;
}

void BrowserView::showArticleFile(const QString &path)
{
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    load(QUrl::fromLocalFile(path));
}

} // namespace kivo
