#include "browserview.h"

#include "feeds/headline.h"

#include <QDir>
#include <QFileInfo>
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
}

QUrl BrowserView::urlFor(const QString &address)
{
    const QString trimmed = trimControl(address);
    if (QDir::isAbsolutePath(trimmed) && QFileInfo::exists(trimmed))
        return QUrl::fromLocalFile(trimmed);
    return QUrl(addressForLink(trimmed));
}

void BrowserView::Navigate(const QString &address)
{
    const QUrl url = urlFor(address);
    if (url.isValid())
        load(url);
}

} // namespace kivo
