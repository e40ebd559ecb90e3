/*
 * Splits a feed text at its first web address: cutTitle keeps what stands before it, cutLink what
 * begins there, and addressForLink puts back the http scheme that cutLink drops.
 */
#include "headline.h"

namespace kivo {

namespace {
struct SchemeHit
{
    qsizetype pos = -1;
    bool https = false;
};

SchemeHit findScheme(const QString &text)
{
    const qsizetype plain = text.indexOf(QLatin1String("http://"), 0, Qt::CaseInsensitive);
    const qsizetype secure = text.indexOf(QLatin1String("https://"), 0, Qt::CaseInsensitive);
    // The prefixes differ at their fifth character, so both cannot match at one place; the earlier
    // one wins, and when neither is found pos is -1.
    if (secure >= 0 && (plain < 0 || secure < plain))
        return {secure, true};
    return {plain, false};
}
} // namespace

QString trimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString cutTitle(const QString &text)
{
    const SchemeHit hit = findScheme(text);
    return trimControl(hit.pos < 0 ? text : text.left(hit.pos));
}

QString cutLink(const QString &text)
{
    const SchemeHit hit = findScheme(text);
    if (hit.pos < 0)
        return QString();
    if (hit.https)
        return trimControl(text.mid(hit.pos));
    return trimControl(text.mid(hit.pos + 7));
}

QString addressForLink(const QString &link)
{
    const QString trimmed = trimControl(link);
    if (trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return trimmed;
    return QStringLiteral("http://") + trimmed;
}

} // namespace kivo

namespace kivo {
bool containsIgnoringCase(const QStringList &list, const QString &text)
{
    return list.contains(text, Qt::CaseInsensitive);
}
} // namespace kivo
