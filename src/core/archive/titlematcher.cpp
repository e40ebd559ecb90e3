#include "titlematcher.h"

#include "searchterms.h"

#include <algorithm>
#include <cstring>

namespace kivo {

namespace {

// Copies the text with A-Z lowered, eight bytes at a time.
void lowerInto(QByteArrayView from, QByteArray &to)
{
    const qsizetype size = from.size();
    if (to.size() < size)
        to.resize(size);
    const char *in = from.data();
    char *out = to.data();
    constexpr quint64 Ones = 0x0101010101010101ULL;
    constexpr quint64 High = 0x8080808080808080ULL;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, in + i, 8);
        const quint64 low7 = word & ~High;
        const quint64 aboveZ = low7 + (0x7f - 'Z') * Ones; // high bit set where low7 > 'Z'
        const quint64 fromA = low7 + (0x80 - 'A') * Ones; // high bit set where low7 >= 'A'
        const quint64 upper = (fromA ^ aboveZ) & ~word & High;
        word |= upper >> 2; // 0x80 >> 2 == 0x20
        std::memcpy(out + i, &word, 8);
    }
    for (; i < size; ++i) {
        const char c = in[i];
        out[i] = c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
    }
}

bool isAscii(QByteArrayView text)
{
    constexpr quint64 High = 0x8080808080808080ULL;
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & High)
            return false;
    }
    for (; i < size; ++i) {
        if (uchar(data[i]) >= 0x80)
            return false;
    }
    return true;
}

// Case folds the UTF-8 of a title where that is simple, as
// QString::toCaseFolded does: ASCII, the Latin-1 letters (the German umlauts
// among them) and the general punctuation („“–…). False, with `to` left
// unfinished, for anything else, broken sequences too: those titles are
// decoded.
bool foldSimple(QByteArrayView from, QByteArray &to)
{
    const qsizetype size = from.size();
    if (to.size() < size)
        to.resize(size);
    const auto *in = reinterpret_cast<const uchar *>(from.data());
    char *out = to.data();
    const auto continuation = [](uchar c) { return c >= 0x80 && c <= 0xBF; };
    for (qsizetype i = 0; i < size;) {
        const uchar c = in[i];
        if (c < 0x80) {
            out[i] = c >= 'A' && c <= 'Z' ? char(c | 0x20) : char(c);
            ++i;
        } else if (c == 0xC3 && i + 1 < size && continuation(in[i + 1])) {
            // U+00C0..U+00DE fold to U+00E0..U+00FE, but U+00D7 (×) stays.
            const uchar d = in[i + 1];
            out[i] = char(c);
            out[i + 1] = char(d >= 0x80 && d <= 0x9E && d != 0x97 ? d + 0x20 : d);
            i += 2;
        } else if (c == 0xC2 && i + 1 < size && continuation(in[i + 1]) && in[i + 1] != 0xB5) {
            // U+0080..U+00BF stay, but the micro sign folds to μ.
            out[i] = char(c);
            out[i + 1] = char(in[i + 1]);
            i += 2;
        } else if (c == 0xE2 && i + 2 < size && in[i + 1] == 0x80 && continuation(in[i + 2])) {
            // U+2000..U+203F: spaces, dashes, quotes; none folds.
            out[i] = char(c);
            out[i + 1] = char(in[i + 1]);
            out[i + 2] = char(in[i + 2]);
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

TitleMatcher::TitleMatcher(const QStringList &terms)
{
    for (const QString &term : terms) {
        if (term.isEmpty())
            continue;
        m_terms.append(term);
        m_needles.append(term.toUtf8());
        // A term UTF-8 cannot hold unchanged (a lone surrogate) is only ever
        // tested on decoded titles.
        m_bytesTell = m_bytesTell && QString::fromUtf8(m_needles.last()) == term;
    }
    std::stable_sort(m_needles.begin(), m_needles.end(),
                     [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
}

bool TitleMatcher::holdsNeedles(qsizetype size) const
{
    const char *folded = m_folded.constData();
    for (const QByteArray &needle : m_needles) {
        if (!memmem(folded, size_t(size), needle.constData(), size_t(needle.size())))
            return false;
    }
    return true;
}

bool TitleMatcher::matches(QByteArrayView title)
{
    if (m_terms.isEmpty())
        return true;
    if (m_bytesTell && isAscii(title)) {
        lowerInto(title, m_folded);
        return holdsNeedles(title.size());
    }
    if (m_bytesTell && foldSimple(title, m_folded))
        return holdsNeedles(title.size());
    return titleMatches(QString::fromUtf8(title), m_terms);
}

} // namespace kivo
