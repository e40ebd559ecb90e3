#pragma once

#include "feeds/endpoints.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kivo {

// An article as a reader found it in a downloaded page: its title, author
// line and site name as plain text, and its body as an HTML fragment that is
// already cleared of scripts, frames, plug-ins, event handlers and addresses
// that are no web or mail addresses, with every address absolute.
struct ReadableArticle
{
    QString title;
    QString byline;
    QString siteName;
    QString content;
};

// The publisher named in the status bar's credit and on the reading page: the
// six sources by their configured hosts (Heise by its section), any other
// link by the site name the page gives, or else by its host.
QString publisherName(const QString &link, const FeedEndpoints &endpoints, const QString &siteName = QString());
// "         - Meldung © by " and the publisher, as the status bar shows it.
QString publisherCredit(const QString &publisher);

// The page's text: the charset named by the server, else the page's byte
// order mark or <meta> charset, else UTF-8.
QString decodePage(const QByteArray &page, const QByteArray &contentType);

// The ticker's own page for an article (UTF-8): its title, the publisher with
// a link to the original, the author line and the body. The page forbids
// scripts, plug-ins, frames and forms itself, whatever its body holds.
QByteArray readingPage(const ReadableArticle &article, const QString &publisher, const QUrl &original);

} // namespace kivo
