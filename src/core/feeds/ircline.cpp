#include "feeds/ircline.h"

#include <QDebug>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace kivo {

namespace {

const QString LinePrefix = QStringLiteral("KivoVorlix: ");
const QString Ellipsis = QString(QChar(0x2026));

// Measured the way the line goes out, so a lone surrogate counts as what the
// encoder makes of it.
qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// Where a title may be cut: blanks and other spaces (not the no-break ones),
// and control characters, which the IRC component sends as blanks.
bool isBreak(QChar c)
{
    const char16_t code = c.unicode();
    if (code < 0x20 || code == 0x7F)
        return true;
    if (code == 0x00A0 || code == 0x2007 || code == 0x202F)
        return false;
    return c.isSpace();
}

// How many UTF-16 units from the start of text fit into maxBytes of UTF-8,
// never ending between the two halves of a surrogate pair.
qsizetype fittingLength(const QString &text, qsizetype maxBytes)
{
    qsizetype used = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const bool pair = text.at(pos).isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        used += utf8Size(QStringView(text).mid(pos, units));
        if (used > maxBytes)
            break;
        pos += units;
    }
    return pos;
}

// The last boundary between two user-perceived characters at or before pos
// (a flag or an emoji with its modifiers stays whole). Whether pos is such a
// boundary depends on what comes before it and on the one character after
// it, so the text past that is not looked at.
qsizetype graphemeBoundaryAtOrBefore(const QString &text, qsizetype pos)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.left(pos + 2));
    finder.setPosition(pos);
    if (finder.isAtBoundary())
        return pos;
    return qMax<qsizetype>(0, finder.toPreviousBoundary());
}

QString withoutTrailingBreaks(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && isBreak(text.at(end - 1)))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

QString ircHeadlineLine(const QString &title, const QString &link)
{
    const QString whole = LinePrefix + title + QLatin1Char(' ') + link;
    if (utf8Size(whole) <= IrcLineMaxBytes)
        return whole;

    const qsizetype fixedBytes = utf8Size(LinePrefix) + utf8Size(Ellipsis) + 1 + utf8Size(link);
    if (fixedBytes > IrcLineMaxBytes) {
        qWarning().noquote() << QStringLiteral(
                                    "IRC: Schlagzeile nicht gesendet, ihr Link ist mit %1 Bytes zu lang für eine Zeile "
                                    "von höchstens %2 Bytes.")
                                    .arg(utf8Size(link))
                                    .arg(IrcLineMaxBytes);
        return QString();
    }

    // The whole line did not fit, so the title does not fit its share and
    // `end` lies inside it.
    const qsizetype end = fittingLength(title, IrcLineMaxBytes - fixedBytes);
    Q_ASSERT(end < title.size());

    QString kept;
    for (qsizetype pos = end; pos > 0 && kept.isEmpty(); --pos) {
        if (isBreak(title.at(pos)))
            kept = withoutTrailingBreaks(title.left(pos));
    }
    if (kept.isEmpty()) {
        qsizetype cut = graphemeBoundaryAtOrBefore(title, end);
        // A single character longer than the room left (a letter with very
        // many combining marks) is cut between its code points.
        if (cut == 0)
            cut = end;
        kept = withoutTrailingBreaks(title.left(cut));
    }

    const QString line = LinePrefix + kept + Ellipsis + QLatin1Char(' ') + link;
    Q_ASSERT(utf8Size(line) <= IrcLineMaxBytes);
    return line;
}

} // namespace kivo
