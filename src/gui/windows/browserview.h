#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>

namespace kivo {

// The embedded browser. Navigate takes what the program holds: a link
// without a scheme (taken as http) or a full address; it opens web addresses
// only. The one local file it ever shows is the program's own article page,
// with scripts off.
class BrowserView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit BrowserView(QWidget *parent = nullptr);

    // False (and nothing shown) when the address is no http or https address with a host.
    bool Navigate(const QString &address);
    void showArticleFile(const QString &path);
};

} // namespace kivo
