#pragma once

#include <QString>

namespace kivo {

// The most UTF-8 bytes of message text a posted headline takes, so that the
// client sends it as one line. An IRC line holds 510 bytes before its CR LF,
// and WeeChat splits a message by the longest sender the server allows, not
// by its own: with 30-character nicks it keeps 107 bytes for ":nick!user@host "
// and 9 for "PRIVMSG " and ":", which leaves 394 bytes for the target and the
// text. This limit still fits a target (channel or nick) of 44 bytes.
inline constexpr int IrcLineMaxBytes = 350;

// The text posted to IRC for a changed top headline:
// "KivoVorlix: " + title + " " + link, at most IrcLineMaxBytes of UTF-8.
// A title that fits is kept as it is. A longer one is cut before the last
// blank that still fits and ends in "…"; without such a blank it is cut
// between two characters as they are seen (never inside a character, a
// surrogate pair or a combined character), and "…" alone stands for a title
// with no room left. The link always stays whole: when even "KivoVorlix: … "
// and the link do not fit, the result is empty (nothing may be posted) and a
// warning says why.
QString ircHeadlineLine(const QString &title, const QString &link);

} // namespace kivo
