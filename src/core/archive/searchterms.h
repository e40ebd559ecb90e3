#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

// Removes leading and trailing blanks and control characters (codes up to 32).
QString trimBlanks(const QString &text);
// The text in Unicode case folding: "Übersicht" and "übersicht" fold alike,
// and so do "Ä" and "ä".
QString foldCase(const QString &text);

// The words of a search: trimmed, case folded, split at blanks (only ' ';
// a tab stays part of its word), without empty words.
QStringList ParseSearchTerms(const QString &text);
// Whether the title, case folded, contains every term. No terms match every
// title.
bool titleMatches(const QString &title, const QStringList &terms);
// The terms in UTF-8, as ArchiveGridModel::matchingRows takes them.
QList<QByteArray> utf8Terms(const QStringList &terms);

// What the copy button puts on the clipboard for a hit.
QString clipboardText(const QString &title, const QString &link);

} // namespace kivo
