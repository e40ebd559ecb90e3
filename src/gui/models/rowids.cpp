/*
 * Stores ids in one of two lists, with m_wide telling which one is in use; the other stays empty.
 * append() switches to the wide list before it would store an id that needs more than 32 bits, and
 * only clear() switches back. Callers see 64-bit ids either way.
 */
#include "rowids.h"

#include <algorithm>
#include <limits>

namespace kivo {

namespace {

// 3000000000 is above 2147483647, for example, and makes the list wide.
bool fitsNarrow(qint64 id)
{
    return id >= std::numeric_limits<qint32>::min() && id <= std::numeric_limits<qint32>::max();
}

template<typename List> qsizetype find(const List &ids, qint64 id, qsizetype near)
{
    const qsizetype count = ids.size();
    // An empty list gives near 0, and neither loop runs.
    near = std::clamp<qsizetype>(near, 0, std::max<qsizetype>(0, count - 1));
    for (qsizetype i = near; i < count; ++i) {
        if (ids[i] == id)
            return i;
    }
    for (qsizetype i = near - 1; i >= 0; --i) {
        if (ids[i] == id)
            return i;
    }
    return -1;
}

} // namespace

void RowIds::clear()
{
    m_wide = false;
    m_narrowIds = {};
    m_wideIds = {};
}

void RowIds::widen()
{
    m_wideIds.reserve(m_narrowIds.size());
    for (const qint32 id : std::as_const(m_narrowIds))
        m_wideIds.append(id);
    m_narrowIds = {};
    m_wide = true;
}

void RowIds::append(const QList<qint64> &ids)
{
    // Checked for the whole batch first, so the narrowing cast below cannot lose bits.
    if (!m_wide && !std::all_of(ids.cbegin(), ids.cend(), fitsNarrow))
        widen();
    if (m_wide) {
        m_wideIds.append(ids);
        return;
    }
    const qsizetype at = m_narrowIds.size();
    m_narrowIds.resize(at + ids.size());
    std::transform(ids.cbegin(), ids.cend(), m_narrowIds.begin() + at, [](qint64 id) { return qint32(id); });
}

bool RowIds::holdsAt(qsizetype from, const QList<qint64> &ids) const
{
    // std::equal takes its length from `ids` alone, so this check keeps it from reading past the
    // end.
    if (from < 0 || from + ids.size() > size())
        return false;
    if (m_wide)
        return std::equal(ids.cbegin(), ids.cend(), m_wideIds.cbegin() + from);
    return std::equal(ids.cbegin(), ids.cend(), m_narrowIds.cbegin() + from,
                      [](qint64 id, qint32 held) { return id == qint64(held); });
}

QList<qint64> RowIds::mid(qsizetype from, qsizetype count) const
{
    from = std::clamp<qsizetype>(from, 0, size());
    // Limited after `from`, on which it depends: of 10 ids, mid(8, 5) gives the last 2.
    count = std::clamp<qsizetype>(count, 0, size() - from);
    if (m_wide)
        return m_wideIds.mid(from, count);
    QList<qint64> ids(count);
    std::copy_n(m_narrowIds.cbegin() + from, count, ids.begin());
    return ids;
}

RowIds RowIds::first(qsizetype count) const
{
    RowIds result;
    // The width is taken over even if the ids kept would fit the narrow list.
    result.m_wide = m_wide;
    if (m_wide)
        result.m_wideIds = m_wideIds.first(std::clamp<qsizetype>(count, 0, size()));
    else
        result.m_narrowIds = m_narrowIds.first(std::clamp<qsizetype>(count, 0, size()));
    return result;
}

qsizetype RowIds::indexOf(qint64 id, qsizetype near) const
{
    if (m_wide)
        return find(m_wideIds, id, near);
    // An id too large for the narrow list cannot be in it, so no search is needed.
    return fitsNarrow(id) ? find(m_narrowIds, id, near) : -1;
}

} // namespace kivo
