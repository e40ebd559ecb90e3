#pragma once

#include <QString>

namespace kivo {

// The most UTF-8 bytes of message text a posted headline takes. An IRC line
// holds 512 bytes including the sender, the command and the target, so this
// leaves room for them and the client never splits a post into several lines.
inline constexpr int IrcLineMaxBytes = 400;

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
