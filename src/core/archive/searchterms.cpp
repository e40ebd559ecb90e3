/*
 * Breaks a search text into words and tests titles against them. Words and titles both pass
 * through foldCase(), so plain case-sensitive comparison is enough.
 */
#include "searchterms.h"

namespace kivo {

namespace {
bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}
} // namespace

QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    // For "  ab " first is 2 and last is 4, giving mid(2, 2); a text of blanks alone ends with
    // both equal and gives an empty text.
    return first == 0 && last == text.size() ? text : text.mid(first, last - first);
}

QString foldCase(const QString &text)
{
    return text.toCaseFolded();
}

QStringList ParseSearchTerms(const QString &text)
{
    return foldCase(trimBlanks(text)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool titleMatches(const QString &title, const QStringList &terms)
{
    if (terms.isEmpty())
        return true;
    const QString folded = foldCase(title);
    for (const QString &term : terms) {
        // Matches inside words too: "art" finds "Start". The terms must arrive folded, since an
        // upper-case "Art" would match nothing here.
        if (!folded.contains(term, Qt::CaseSensitive))
            return false;
    }
    return true;
}

QList<QByteArray> utf8Terms(const QStringList &terms)
{
    QList<QByteArray> out;
    out.reserve(terms.size());
    for (const QString &term : terms)
        out.append(term.toUtf8());
    return out;
}

QString clipboardText(const QString &title, const QString &link)
{
    return QStringLiteral("KivoVorlix Meldung: ") + title + QStringLiteral(".  ") + link;
}

} // namespace kivo
