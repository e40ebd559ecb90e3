#include "browserview.h"

#include "feeds/headline.h"

#include <QDir>
#include <QFileInfo>

namespace kivo {

BrowserView::BrowserView(QWidget *parent)
    : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("browser"));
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
