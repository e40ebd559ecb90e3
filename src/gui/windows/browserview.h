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

    // Whether web pages run their scripts (setting JavaScript of section
    // BROWSER); the program's own pages never do.
    void setPageScripts(bool on) { m_pageScripts = on; }
    bool pageScripts() const { return m_pageScripts; }
    // The program's own pages (the notice, the empty pane) in dark colours,
    // for a desktop in a dark palette. The reading page is written dark by
    // the ticker; the publishers' pages keep their own colours.
    void setDarkPages(bool dark);
    bool darkPages() const { return m_dark; }

private:
    void renderNotice();

    bool m_notice = false;
    bool m_pageScripts = true;
    bool m_dark = false;
    QString m_noticeTitle;
    QString m_noticeText;
};

} // namespace kivo
