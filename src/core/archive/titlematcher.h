#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

// Whether a title holds every search term (see ParseSearchTerms): what
// titleMatches gives on the decoded title, in Unicode case folding. Most
// titles are folded in their UTF-8 as stored (ASCII, the Latin-1 letters,
// the usual punctuation); the others are decoded.
class TitleMatcher
{
public:
    explicit TitleMatcher(const QStringList &terms);
    bool matches(QByteArrayView title);
    bool matchesEverything() const { return m_terms.isEmpty(); }

private:
    // Every term in the first `size` bytes of m_folded.
    bool holdsNeedles(qsizetype size) const;

    QStringList m_terms;
    QList<QByteArray> m_needles; // the terms in UTF-8, longest (mostly the rarest) first
    bool m_bytesTell = true; // the needles stand for the terms
    QByteArray m_folded;
};

} // namespace kivo
