#pragma once

#include <QString>
#include <QTime>
#include <QUrl>
#include <QWebEngineView>

#include <optional>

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
    // An empty pane says that there is no network, not just white, and when
    // the next refresh tries again; a page the user is reading stays.
    void showNoNetwork(const std::optional<QTime> &nextTry);

    // Whether web pages run their scripts (setting JavaScript of section
    // BROWSER); the program's own pages never do.
    void setPageScripts(bool on) { m_pageScripts = on; }
    bool pageScripts() const { return m_pageScripts; }
    // The program's own pages (the notice, the empty pane) in dark colours,
    // for a desktop in a dark palette. The reading page is written dark by
    // the ticker; the publishers' pages keep their own colours.
    void setDarkPages(bool dark);
    bool darkPages() const { return m_dark; }

signals:
    // The user followed a link in the page shown: what the program loaded
    // itself (and its redirects) is not shown any more.
    void linkFollowed();

private:
    void renderNotice();

    bool m_notice = false;
    bool m_pageScripts = true;
    bool m_dark = false;
    QString m_noticeTitle;
    QString m_noticeText;
};

} // namespace kivo
