#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QUrl>

namespace kivo {

// One publisher section whose pages carry the article between two fixed
// marker lines. The pattern is tested against the link (an address without
// its leading "http://").
struct SiteRule
{
    QString pattern;
    QByteArray firstMarker;
    QByteArray lastMarker;
    QString credit;
};

// A downloaded page as the article view shows it.
struct ArticlePage
{
    QByteArray html; // the lines joined with CR LF
    QString credit; // the publisher's credit for the status bar, or empty
    bool shown = false; // false when the link names no publisher: nothing is shown
};

// Cuts a downloaded Heise or Golem page down to the article and makes its
// addresses absolute, so that it can be shown from a local file. The page is
// handled as byte lines and never decoded: its own encoding survives.
class ArticleText
{
public:
    // Host names as configured; they may carry ":port".
    ArticleText(const QString &heiseHost, const QString &golemHost);

    const QList<SiteRule> &siteTable() const;

    // Splits at every CR, LF or CR LF; lines never hold line-break bytes.
    // A break at the very end does not start another line; an empty page
    // gives no lines.
    static QList<QByteArray> splitLines(const QByteArray &page);
    // Joins with CR LF after every line (the form written to the article file).
    static QByteArray joinCrLf(const QList<QByteArray> &lines);

    // The page codes for a link, in this order, each at most once:
    // "heise" -> 'r', "golem" -> 'g', "pcwelt" -> 'p', "computerbase" -> 'c'
    // (letter case counts).
    static QList<QChar> pageCodes(const QString &url);

    // For every row of the site table whose pattern the link contains, in
    // table order, keeps the lines from the first one equal to the row's
    // first marker to the last one equal to its last marker, both included.
    // A row whose block cannot be found leaves the lines alone. Returns the
    // credit of the last row that cut, or an empty string.
    QString cutToArticleBlock(QList<QByteArray> &lines, const QString &url) const;

    // 'r': addresses after "<img src =" get the Heise root; 'g': addresses
    // after "href=\"" (any letter case) get the Golem root; other codes change
    // nothing. pageUrl is the page's address (a link without a scheme is
    // taken as http); other relative addresses are resolved against it.
    void rewrite(QList<QByteArray> &lines, QChar pageCode, const QString &pageUrl) const;

    // The whole treatment of a downloaded page: split into lines, then for
    // each page code of the link in turn cut to the article block and
    // rewrite the addresses. Takes a while for a page of megabytes, so the
    // window hands it to a worker.
    ArticlePage render(const QString &url, const QByteArray &page) const;

    QByteArray heiseRoot() const; // "http://" + heiseHost + "/"
    QByteArray golemRoot() const; // "http://" + golemHost + "/"

private:
    QString m_heiseHost;
    QString m_golemHost;
    QList<SiteRule> m_sites;
};

// Makes the address after every occurrence of opener in the line absolute;
// everything else in the line stays byte for byte. The address follows the
// opener after any blanks and an optional ' or " quote, and ends at the
// matching quote, or when unquoted at a blank or '>'. An opener that itself
// ends with a quote opens a quoted address.
//  - "/path"          -> root + "path" (root ends with "/")
//  - "//host/x"       -> "http://host/x"
//  - "scheme:..." and "#frag" stay as they are
//  - anything else is resolved against pageUrl
// With caseInsensitiveOpener the opener is found regardless of ASCII letter case.
QByteArray makeAddressesAbsolute(const QByteArray &line, const QByteArray &opener, bool caseInsensitiveOpener,
                                 const QByteArray &root, const QUrl &pageUrl);

} // namespace kivo
