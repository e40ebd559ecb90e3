#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace kivo {

// A headline as the refresh cuts it out of a feed item. The link is the
// article address without a leading "http://" (it then begins with the host
// name); an https address keeps its scheme.
struct Headline
{
    QString title;
    QString link;
};

// The longest title the ticker lists, archives or posts, in characters.
inline constexpr qsizetype MaxTitleLength = 1000;

// A title longer than MaxTitleLength is cut at the last blank that leaves at
// least half of it (else between two characters) and ends in "…"; the result
// is at most MaxTitleLength long. Shorter titles stay as they are.
QString boundTitle(const QString &title);

// Removes every character with a code of 32 or less from both ends.
QString trimControl(const QString &text);

// The title is the text before the first "http://" or "https://" (letter
// case ignored), or the whole text when neither occurs.
QString cutTitle(const QString &text);
// The link is the text after that "http://", or for an https address the
// whole address from "https://" on; empty when neither occurs.
QString cutLink(const QString &text);

// The address to hand to a browser or a downloader for a stored link: a link
// without a scheme is taken as http.
QString addressForLink(const QString &link);

// The web address a stored link opens as: http or https, with a host and no
// user name. Any other link (a path without a host, another scheme) gives an
// invalid QUrl:
// a feed must not point the program at the user's own files.
QUrl webAddressForLink(const QString &link);
// The same as webAddressForLink(link).isValid(), without parsing the common
// plain article address ("www.heise.de/newsticker/meldung/1.html") whole.
bool isWebLink(const QString &link);

} // namespace kivo

namespace kivo {
// Whether the list holds the text, letter case ignored.
bool containsIgnoringCase(const QStringList &list, const QString &text);
} // namespace kivo
