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
    // A short page of the program's own that says why there is nothing to
    // see (no network), and whether that is what it shows.
    void showNotice(const QString &title, const QString &text);
    bool showsNotice() const { return m_notice; }
    // Nothing shown yet but such a notice: an empty pane.
    bool showsNothing() const;

private:
    bool m_notice = false;
};

} // namespace kivo
