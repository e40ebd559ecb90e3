#pragma once

#include <QList>
#include <QtGlobal>

namespace kivo {

// The ids of listed archive rows, in their order, as a flat array: four
// bytes an id while every id fits in them, eight from the first that does
// not. Archives hold millions of rows; their ids are most of what a grid keeps.
class RowIds
{
public:
    RowIds() = default;
    explicit RowIds(const QList<qint64> &ids) { append(ids); }

    qsizetype size() const { return m_wide ? m_wideIds.size() : m_narrowIds.size(); }
    bool isEmpty() const { return size() == 0; }
    qint64 at(qsizetype i) const { return m_wide ? m_wideIds[i] : qint64(m_narrowIds[i]); }
    void clear();
    void append(const QList<qint64> &ids);
    // Whether `ids` are the ids from `from` on.
    bool holdsAt(qsizetype from, const QList<qint64> &ids) const;
    // The ids from `from` on, at most `count` of them.
    QList<qint64> mid(qsizetype from, qsizetype count) const;
    // The first `count` ids.
    RowIds first(qsizetype count) const;
    // Where `id` is, looked for from `near` on and then before it; -1 when
    // it is not listed.
    qsizetype indexOf(qint64 id, qsizetype near) const;

private:
    void widen();

    bool m_wide = false;
    QList<qint32> m_narrowIds;
    QList<qint64> m_wideIds;
};

} // namespace kivo
