#pragma once

#include "feeds/endpoints.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kivo {

// An article as a reader found it in a downloaded page: its title and author
// line as plain text, and its body as an HTML fragment that is already
// cleared of scripts, frames, plug-ins, event handlers, addresses that are no
// web or mail addresses, pictures of a pixel or less and pictures at
// addresses of this machine or its local network, with every address absolute.
struct ReadableArticle
{
    QString title;
    QString byline;
    QString content;
};

// The publisher named in the status bar's credit and on the reading page: the
// six sources by their configured hosts (Heise by its section), any other
// address by its host, whatever name its page gives itself. See shownHost().
QString publisherName(const QString &address, const FeedEndpoints &endpoints);
// A host as a credit names it, without "www.": as it reads when it is plain
// ASCII, or when all its letters are of one script and it holds no other
// character beyond ASCII; else in its ASCII form ("xn--..."), so that a name
// with letters of another script that look like Latin ones does not pass for
// the name it looks like.
QString shownHost(const QString &host);
// "         - Meldung © by " and the publisher, as the status bar shows it.
QString publisherCredit(const QString &publisher);

// The page's text: the charset named by the server, else the page's byte
// order mark or <meta> charset, else UTF-8.
QString decodePage(const QByteArray &page, const QByteArray &contentType);

// The colours of the program's own pages: light, or dark for a desktop in a
// dark palette.
enum class PageScheme { Light, Dark };

// The style rules a dark page adds after the light ones (CSS).
QString darkPageStyle();

// The ticker's own page for an article (UTF-8): its title, the publisher with
// a link to the original, the author line and the body. The page forbids
// scripts, plug-ins, frames and forms itself, whatever its body holds.
QByteArray readingPage(const ReadableArticle &article, const QString &publisher, const QUrl &original,
                       PageScheme scheme = PageScheme::Light);

} // namespace kivo
